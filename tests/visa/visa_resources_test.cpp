// Resource descriptors, opening resources and the resource search.
#include <string>
#include <vector>

#include "visa_test_support.h"

namespace kqvisatest {
namespace {

// Fixture from the shared test support. Tests reach the resource manager through rm_.
// installTestMainframe replaces the simulated mainframe seen by later calls, so a test that needs
// other modules installs them first. The cases below expect the default mainframe to answer at
// logical addresses 24 and 32 on board 0.
class ResourcesTest : public VisaTest {};

// One row of the parse table. The last three fields are checked only when status is VI_SUCCESS, so
// error rows leave them at their defaults.
struct ParseCase {
    const char* descriptor = "";
    ViStatus status = VI_SUCCESS;
    ViUInt16 interfaceType = 0;
    ViUInt16 board = 0;
    const char* canonical = "";
};

TEST_F(ResourcesTest, ParsesDescriptorsOfBothInterfaceKinds) {
    // In the accepted rows the canonical name comes back upper case, with board and INSTR filled
    // in and leading zeros dropped: VXI007::024 gives board 7 and VXI7::24::INSTR. Logical
    // addresses above 255 and boards above 65535 are rejected. The secondary-address spelling is
    // accepted only on GPIB-VXI, and only with 0.
    const ParseCase cases[] = {
        {"VXI0::24::INSTR", VI_SUCCESS, VI_INTF_VXI, 0, "VXI0::24::INSTR"},
        {"vxi::24", VI_SUCCESS, VI_INTF_VXI, 0, "VXI0::24::INSTR"},
        {"VXI3::255::instr", VI_SUCCESS, VI_INTF_VXI, 3, "VXI3::255::INSTR"},
        {"VXI007::024", VI_SUCCESS, VI_INTF_VXI, 7, "VXI7::24::INSTR"},
        {"GPIB-VXI::8", VI_SUCCESS, VI_INTF_GPIB_VXI, 0, "GPIB-VXI0::8::INSTR"},
        {"gpib-vxi2::40::INSTR", VI_SUCCESS, VI_INTF_GPIB_VXI, 2, "GPIB-VXI2::40::INSTR"},
        // PyVISA's spelling: a GPIB secondary address 0 after the logical address.
        {"GPIB-VXI0::24::0::INSTR", VI_SUCCESS, VI_INTF_GPIB_VXI, 0, "GPIB-VXI0::24::INSTR"},
        {"GPIB-vxi::24::0", VI_SUCCESS, VI_INTF_GPIB_VXI, 0, "GPIB-VXI0::24::INSTR"},
        {"GPIB-VXI0::24::1::INSTR", VI_ERROR_INV_RSRC_NAME},
        {"GPIB-VXI0::24::0::", VI_ERROR_INV_RSRC_NAME},
        {"GPIB-VXI0::24::0::0::INSTR", VI_ERROR_INV_RSRC_NAME},
        {"VXI0::24::0::INSTR", VI_ERROR_INV_RSRC_NAME},
        {"VXI0::256::INSTR", VI_ERROR_INV_RSRC_NAME},
        {"VXI0::", VI_ERROR_INV_RSRC_NAME},
        {"VXI0::24::", VI_ERROR_INV_RSRC_NAME},
        {"VXI0::24::INSTR::", VI_ERROR_INV_RSRC_NAME},
        {"VXI0::24::MEMACC", VI_ERROR_INV_RSRC_NAME},
        {"VXI0:24", VI_ERROR_INV_RSRC_NAME},
        {"VXIx::24", VI_ERROR_INV_RSRC_NAME},
        {"VXI0::-1", VI_ERROR_INV_RSRC_NAME},
        {"VXI65536::1", VI_ERROR_INV_RSRC_NAME},
        {" VXI0::24", VI_ERROR_INV_RSRC_NAME},
        {"GPIB0::24::INSTR", VI_ERROR_INV_RSRC_NAME},
        {"", VI_ERROR_INV_RSRC_NAME},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.descriptor);
        // Each output starts as a sentinel, 0xFFFF or "x", so a field the parser leaves unwritten
        // fails the comparison instead of passing by chance.
        ViUInt16 type = 0xFFFF;
        ViUInt16 board = 0xFFFF;
        ViChar resourceClass[VI_FIND_BUFLEN] = "x";
        ViChar expanded[VI_FIND_BUFLEN] = "x";
        ViChar alias[VI_FIND_BUFLEN] = "x";
        EXPECT_EQ(viParseRsrcEx(rm_, c.descriptor, &type, &board, resourceClass, expanded, alias), c.status);
        // Error rows check only the status; nothing is asserted about what the outputs hold after
        // a failure.
        if (c.status != VI_SUCCESS) continue;
        EXPECT_EQ(type, c.interfaceType);
        EXPECT_EQ(board, c.board);
        EXPECT_STREQ(resourceClass, "INSTR");
        EXPECT_STREQ(expanded, c.canonical);
        // No alias is configured, so the alias output comes back empty for every accepted name in
        // the table.
        EXPECT_STREQ(alias, "");
        type = board = 0xFFFF;
        // viParseRsrc must agree with the extended call on interface type and board for the same
        // descriptor.
        EXPECT_EQ(viParseRsrc(rm_, c.descriptor, &type, &board), VI_SUCCESS);
        EXPECT_EQ(type, c.interfaceType);
        EXPECT_EQ(board, c.board);
    }
}

TEST_F(ResourcesTest, OpensOnlyResourcesOfTheMainframe) {
    struct OpenCase {
        const char* descriptor;
        ViStatus status;
    };
    // Board 1, address 25 and a GPIB-VXI name are well formed but absent from the VXI mainframe,
    // so they give RSRC_NFOUND. An unknown resource class is a name error instead.
    const OpenCase cases[] = {
        {"VXI0::24::INSTR", VI_SUCCESS},
        {"vxi::32", VI_SUCCESS},
        {"VXI0::25::INSTR", VI_ERROR_RSRC_NFOUND},
        {"VXI1::24::INSTR", VI_ERROR_RSRC_NFOUND},
        {"GPIB-VXI0::24::INSTR", VI_ERROR_RSRC_NFOUND},
        {"VXI0::24::BOGUS", VI_ERROR_INV_RSRC_NAME},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.descriptor);
        // Starts at a nonzero value so the failure branch proves that viOpen writes VI_NULL on
        // error.
        ViSession session = 12345;
        EXPECT_EQ(viOpen(rm_, c.descriptor, VI_NULL, 0, &session), c.status);
        if (c.status == VI_SUCCESS) {
            ViChar name[VI_FIND_BUFLEN] = {};
            EXPECT_EQ(viGetAttribute(session, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
            // Both "VXI0::24::INSTR" and "vxi::32" must report a canonical name beginning with
            // VXI0.
            EXPECT_EQ(std::string(name).substr(0, 4), "VXI0");
            EXPECT_EQ(viClose(session), VI_SUCCESS);
        } else {
            EXPECT_EQ(session, VI_NULL);
        }
    }

    // Installing a GPIB-VXI mainframe replaces the VXI one, so the same address is now reachable
    // only under the GPIB-VXI prefix.
    installTestMainframe(kqsim::Interface::GpibVxi, {{.logicalAddress = 24, .slot = 2}});
    ViSession session = VI_NULL;
    EXPECT_EQ(viOpen(rm_, "VXI0::24::INSTR", VI_NULL, 0, &session), VI_ERROR_RSRC_NFOUND);
    ASSERT_EQ(viOpen(rm_, "GPIB-VXI0::24::INSTR", VI_NULL, 0, &session), VI_SUCCESS);
    ViUInt16 type = 0;
    // The session reports VI_INTF_GPIB_VXI, matching the interface of the installed mainframe.
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_GPIB_VXI);
    ViSession pyvisaSpelling = VI_NULL;
    // The spelling with secondary address 0 opens the same module, and the session's resource name
    // is the canonical form without that address.
    ASSERT_EQ(viOpen(rm_, "GPIB-VXI0::24::0::INSTR", VI_NULL, 0, &pyvisaSpelling), VI_SUCCESS);
    ViChar name[VI_FIND_BUFLEN] = {};
    EXPECT_EQ(viGetAttribute(pyvisaSpelling, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, "GPIB-VXI0::24::INSTR");
}

TEST_F(ResourcesTest, AccessModesTakeTheirLocks) {
    ViSession session = VI_NULL;
    // VI_LOAD_CONFIG takes no lock, so this session stays open alongside the locking one opened
    // next.
    EXPECT_EQ(viOpen(rm_, "VXI0::24::INSTR", VI_LOAD_CONFIG, 0, &session), VI_SUCCESS);
    ViSession locking = VI_NULL;
    ASSERT_EQ(viOpen(rm_, "VXI0::24::INSTR", VI_EXCLUSIVE_LOCK, 0, &locking), VI_SUCCESS);
    ViAccessMode state = VI_NO_LOCK;
    // The exclusive lock held through the other session shows in the lock state this session
    // reports.
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
    EXPECT_EQ(state, VI_EXCLUSIVE_LOCK);
    // With the exclusive lock held, a shared-lock open waits out its 50 ms timeout, fails, and
    // writes VI_NULL over the session id it was given.
    EXPECT_EQ(viOpen(rm_, "VXI0::24::INSTR", VI_SHARED_LOCK, 50, &session), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(session, VI_NULL);
    ASSERT_EQ(viClose(locking), VI_SUCCESS);
    // Once the locking session is closed, the shared lock is granted.
    EXPECT_EQ(viOpen(rm_, "VXI0::24::INSTR", VI_SHARED_LOCK, 0, &session), VI_SUCCESS);
    // Asking for exclusive and shared at once is rejected as an invalid mode.
    EXPECT_EQ(viOpen(rm_, "VXI0::24::INSTR", VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK, 0, &session),
              VI_ERROR_INV_ACC_MODE);
    // A value outside the accepted mode bits is refused with the same status.
    EXPECT_EQ(viOpen(rm_, "VXI0::24::INSTR", 0x100, 0, &session), VI_ERROR_INV_ACC_MODE);
}

// Every match of `expression` in the mainframe in use, through viFindRsrc and viFindNext.
std::vector<std::string> findAll(ViSession rm, const char* expression, ViStatus& status) {
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar descriptor[VI_FIND_BUFLEN] = {};
    // On failure the list is neither walked nor closed, status carries the error, and found stays
    // empty.
    status = viFindRsrc(rm, expression, &list, &count, descriptor);
    std::vector<std::string> found;
    if (status != VI_SUCCESS) return found;
    // viFindRsrc itself returns the first match, so viFindNext runs only count - 1 times.
    found.push_back(descriptor);
    for (ViUInt32 i = 1; i < count; ++i) {
        EXPECT_EQ(viFindNext(list, descriptor), VI_SUCCESS);
        found.push_back(descriptor);
    }
    // One call past the end must report RSRC_NFOUND, which checks that count agrees with the
    // list's length.
    EXPECT_EQ(viFindNext(list, descriptor), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(viClose(list), VI_SUCCESS);
    return found;
}

// Expected matches are compared as an ordered vector, so rows list them in the order the search
// returns them.
struct FindCase {
    const char* expression;
    ViStatus status;
    std::vector<std::string> matches;
};

void expectFinds(ViSession rm, const std::vector<FindCase>& cases) {
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.expression);
        ViStatus status = VI_SUCCESS;
        // Matches are compared before status, so an error row expects the empty vector that
        // findAll gives on failure.
        EXPECT_EQ(findAll(rm, c.expression, status), c.matches);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(ResourcesTest, FindsWithVisaRegularExpressions) {
    // The module at address 130 sits on board 1, giving a second board in the same mainframe.
    installTestMainframe(kqsim::Interface::Vxi, {{.logicalAddress = 24, .slot = 2},
                                                 {.logicalAddress = 7, .slot = 3},
                                                 {.logicalAddress = 130, .slot = 4, .board = 1}});
    // The search returns resources in installation order, not sorted: 24 comes before 7.
    const std::vector<std::string> all = {"VXI0::24::INSTR", "VXI0::7::INSTR", "VXI1::130::INSTR"};
    // Here ? is one character, * and + repeat the preceding item zero-or-more and one-or-more
    // times, [] is a class, | and () choose and group, a backslash escapes, and letters ignore
    // case. The whole descriptor must match: "VXI0::24" finds nothing because ::INSTR is left
    // over, and "*VXI" is invalid because * has nothing to repeat. "1+3+0" takes 1s, then 3s, then
    // a 0, so only 130 fits.
    expectFinds(rm_, {
                         {"?*VXI?*INSTR", VI_SUCCESS, all},
                         {"VXI?*INSTR", VI_SUCCESS, all},
                         {"?*", VI_SUCCESS, all},
                         {"?*instr", VI_SUCCESS, all},
                         {"VXI0::?*", VI_SUCCESS, {"VXI0::24::INSTR", "VXI0::7::INSTR"}},
                         {"VXI0::2*4::INSTR", VI_SUCCESS, {"VXI0::24::INSTR"}},
                         {"VXI0::??::INSTR", VI_SUCCESS, {"VXI0::24::INSTR"}},
                         {"VXI[01]::1+3+0::INSTR", VI_SUCCESS, {"VXI1::130::INSTR"}},
                         {"VXI0::[0-9]::INSTR", VI_SUCCESS, {"VXI0::7::INSTR"}},
                         {"VXI?::[^2]?*", VI_SUCCESS, {"VXI0::7::INSTR", "VXI1::130::INSTR"}},
                         {"VXI0::7::INSTR|VXI1::?*", VI_SUCCESS, {"VXI0::7::INSTR", "VXI1::130::INSTR"}},
                         {"VXI0::(24|7)::INSTR", VI_SUCCESS, {"VXI0::24::INSTR", "VXI0::7::INSTR"}},
                         {"(VXI0::)*VXI1?*", VI_SUCCESS, {"VXI1::130::INSTR"}},
                         {"VXI0\\:\\:7\\:\\:INSTR", VI_SUCCESS, {"VXI0::7::INSTR"}},
                         {"GPIB-VXI?*INSTR", VI_ERROR_RSRC_NFOUND, {}},
                         {"VXI0::24", VI_ERROR_RSRC_NFOUND, {}},
                         {"", VI_ERROR_INV_EXPR, {}},
                         {"*VXI", VI_ERROR_INV_EXPR, {}},
                         {"VXI[0", VI_ERROR_INV_EXPR, {}},
                         {"VXI(0", VI_ERROR_INV_EXPR, {}},
                         {"VXI0|", VI_ERROR_INV_EXPR, {}},
                         {"VXI[]", VI_ERROR_INV_EXPR, {}},
                     });

    // Against a GPIB-VXI mainframe, VXI?*INSTR fails because matching starts at the beginning of
    // GPIB-VXI0::24::INSTR, so a leading ?* is needed.
    installTestMainframe(kqsim::Interface::GpibVxi, {{.logicalAddress = 24, .slot = 2}});
    expectFinds(rm_, {
                         {"?*VXI?*INSTR", VI_SUCCESS, {"GPIB-VXI0::24::INSTR"}},
                         {"VXI?*INSTR", VI_ERROR_RSRC_NFOUND, {}},
                         {"GPIB-VXI?*", VI_SUCCESS, {"GPIB-VXI0::24::INSTR"}},
                     });
}

TEST_F(ResourcesTest, FindsWithAttributeExpressions) {
    // Only the second module sets its own manufacturer id and model code. The rows imply the
    // others keep 0xA5D (2653 decimal), and that the third module's model code is 259.
    installTestMainframe(
        kqsim::Interface::Vxi,
        {{.logicalAddress = 24, .slot = 2},
         {.logicalAddress = 32, .slot = 3, .manufacturerId = 0xFFB, .modelCode = 0x7, .model = ""},
         {.logicalAddress = 40, .slot = 4, .model = "KQ7110"}});
    // Braces filter the matched names by attribute values. Numbers may be hex or decimal, && || !
    // and parentheses combine terms, and string equality ignores case. In the LA row, 24 passes on
    // LA<30, 32 fails both terms with slot 3, and 40 passes with slot 4. TMO_VALUE==2000 matches
    // all three modules. Unknown attributes, missing operands, comparing a number against a string
    // and an unclosed brace are expression errors.
    expectFinds(rm_, {
                         {"?*{VI_ATTR_MANF_ID==0xA5D}", VI_SUCCESS, {"VXI0::24::INSTR", "VXI0::40::INSTR"}},
                         {"?*{VI_ATTR_MANF_ID != 2653}", VI_SUCCESS, {"VXI0::32::INSTR"}},
                         {"?*{VI_ATTR_SLOT>=3 && VI_ATTR_MODEL_CODE==259}", VI_SUCCESS, {"VXI0::40::INSTR"}},
                         {"?*{VI_ATTR_VXI_LA<30 || !(VI_ATTR_SLOT<4)}",
                          VI_SUCCESS,
                          {"VXI0::24::INSTR", "VXI0::40::INSTR"}},
                         {"?*{VI_ATTR_MODEL_NAME==\"kq7110\"}", VI_SUCCESS, {"VXI0::40::INSTR"}},
                         {"?*{VI_ATTR_TMO_VALUE==2000}",
                          VI_SUCCESS,
                          {"VXI0::24::INSTR", "VXI0::32::INSTR", "VXI0::40::INSTR"}},
                         {"?*{VI_ATTR_MANF_ID==0x1}", VI_ERROR_RSRC_NFOUND, {}},
                         {"?*{VI_ATTR_NO_SUCH==1}", VI_ERROR_INV_EXPR, {}},
                         {"?*{VI_ATTR_SLOT==}", VI_ERROR_INV_EXPR, {}},
                         {"?*{VI_ATTR_SLOT>\"a\"}", VI_ERROR_INV_EXPR, {}},
                         {"?*{VI_ATTR_SLOT==2", VI_ERROR_INV_EXPR, {}},
                     });
}

TEST_F(ResourcesTest, FindWithoutListOrCount) {
    ViChar descriptor[VI_FIND_BUFLEN] = {};
    // Null list and count pointers are allowed; the first match still goes to the descriptor
    // buffer.
    EXPECT_EQ(viFindRsrc(rm_, "?*", VI_NULL, VI_NULL, descriptor), VI_SUCCESS);
    EXPECT_STREQ(descriptor, "VXI0::24::INSTR");

    // The 777 sentinels show that a failed search resets list to VI_NULL, count to 0 and the
    // descriptor to an empty string.
    ViFindList list = 777;
    ViUInt32 count = 777;
    EXPECT_EQ(viFindRsrc(rm_, "VXI9?*", &list, &count, descriptor), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(list, VI_NULL);
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(descriptor, "");
}

TEST_F(ResourcesTest, MainframeWithoutResources) {
    // An empty mainframe makes a valid expression find nothing, which is RSRC_NFOUND rather than
    // an expression error.
    installTestMainframe(kqsim::Interface::Vxi, {});
    ViStatus status = VI_SUCCESS;
    EXPECT_TRUE(findAll(rm_, "?*VXI?*INSTR", status).empty());
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
}

}  // namespace
}  // namespace kqvisatest
