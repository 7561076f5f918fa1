/*
 * Turns the program's arguments into a CommandLine, using Qt's QCommandLineParser, with an action,
 * an optional VISA descriptor and a problem text. answerCommandLine then prints help, the version,
 * or the problem followed by usage, and gives an exit status. The checks run in order: parse
 * errors first, then help, then version, then the count of positional arguments.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>

CommandLine parseCommandLine(int argc, const char* const argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    // QCommandLineParser::parse treats the first entry as the program name, so an empty argv gets
    // one.
    if (arguments.isEmpty()) arguments.append(QStringLiteral("sfp7120_32"));

    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("DESCRIPTOR"), QString());

    // With no option and no DESCRIPTOR, the result is returned as default-constructed.
    CommandLine result;
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Misuse;
        result.problem = parser.errorText().toStdString();
    } else if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
    } else if (parser.isSet(version)) {
        result.action = CommandLine::Action::Version;
    } else if (parser.positionalArguments().size() > 1) {
        result.action = CommandLine::Action::Misuse;
        result.problem = "one DESCRIPTOR at most";
    } else if (parser.positionalArguments().size() == 1) {
        result.descriptor = parser.positionalArguments().front().toStdString();
        // For example, an argument "" parses fine but leaves an empty descriptor, which is Misuse.
        if (result.descriptor.empty()) {
            result.action = CommandLine::Action::Misuse;
            result.problem = "the DESCRIPTOR is empty";
        }
    }
    return result;
}

namespace {

std::string usageText() {
    return "Usage: sfp7120_32 [DESCRIPTOR]\n"
           "Soft front panel of the KQ7120/KQ7110 VXIbus DAC modules.\n"
           "\n"
           "At start the panel scans the chassis and opens the first KQ7120/KQ7110 found, or the\n"
           "module of the VISA descriptor DESCRIPTOR (for example VXI0::40::INSTR, or\n"
           "TCPIP::HOST::vxi0,24::INSTR for a module of a chassis on the network).\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "  -v, --version  show the version and exit\n";
}

// KQ_PRODUCT_VERSION is joined to the literals at compile time, so it must be a string literal.
std::string versionText() { return "sfp7120_32 " KQ_PRODUCT_VERSION "\n"; }

}  // namespace

// Help and Version print to stdout and give 0. Misuse prints the problem and usage to stderr and
// gives 2. Run prints nothing and gives 0.
int answerCommandLine(const CommandLine& commandLine) {
    switch (commandLine.action) {
        case CommandLine::Action::Help:
            std::fputs(usageText().c_str(), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::fputs(versionText().c_str(), stdout);
            return 0;
        case CommandLine::Action::Misuse:
            std::fprintf(stderr, "sfp7120_32: %s\n%s", commandLine.problem.c_str(), usageText().c_str());
            return 2;
        case CommandLine::Action::Run:
            break;
    }
    return 0;
}
