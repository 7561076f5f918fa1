#include "typed_module.h"

#include <QString>
#include <QStringList>

#include "front_panel_state.h"
#include "instrument_controls.h"
#include "output_view.h"
#include "visa_attribute.h"

namespace {

// The model the module names in its identification ("<maker>,KQ7110,..."): kq7120_init has checked
// that it is one of the two.
ViInt16 identifiedModel(ViSession session) {
    char reply[1025] = {};
    if (kq7120_directIO(session, "*IDN?", reply) < VI_SUCCESS) return kq7120_KQ7110;
    reply[sizeof reply - 1] = '\0';
    const QStringList fields = QString::fromLatin1(reply).split(QLatin1Char(','));
    return fields.size() > 1 && fields[1].trimmed().endsWith(QLatin1String("7120")) ? kq7120_KQ7120
                                                                                    : kq7120_KQ7110;
}

}  // namespace

bool isNetworkDescriptor(const std::string& descriptor) {
    return QString::fromStdString(descriptor)
        .trimmed()
        .startsWith(QLatin1String("TCPIP"), Qt::CaseInsensitive);
}

ViStatus openTypedModule(const std::string& descriptor, ViUInt16 idQuery, ViUInt16 reset) {
    FrontPanelState& state = frontPanel();
    const ViStatus status = kq7120_init(descriptor.c_str(), idQuery, reset, &state.instrHandle);
    if (status < VI_SUCCESS) return status;
    const ViInt16 model = identifiedModel(state.instrHandle);
    // A gateway of another maker tells no slot: slot 0 then.
    ViInt16 slot = 0;
    static_cast<void>(getVisaAttribute(state.instrHandle, VI_ATTR_SLOT, &slot));

    state.instrConnected = 1;
    // Not one of the scan's modules: nothing of the scan's lists belongs to it.
    state.selectedModule = -1;
    state.modelNumber = model;
    const bool sixteenChannels = model == kq7120_KQ7120;
    state.channelCount = sixteenChannels ? kq7120_CHANNEL_LIST_KQ7120_MAX : kq7120_CHANNEL_LIST_KQ7110_MAX;
    ShowConnected(slot, model, descriptor);
    DimInstrumentControls(0);
    DimUpperChannels(sixteenChannels ? 0 : 1);
    ShowSimulatorPresence();
    return status;
}

std::string connectedHost() {
    const FrontPanelState& state = frontPanel();
    if (state.instrConnected == 0 || state.instrHandle == 0) return {};
    char host[256] = {};
    if (getVisaAttribute(state.instrHandle, VI_ATTR_TCPIP_HOSTNAME, host) != VI_SUCCESS) return {};
    host[sizeof host - 1] = '\0';
    return host;
}
