/*
 * Turns VXI-11 hosts into resources and sessions. A search reads hosts from the environment and
 * links to each host's inst0. When the chassis server lists modules, it makes one resource per
 * module, and otherwise one for inst0. Opening a session links to the named device and matches it
 * against the same listing. describe builds the ResourceDetails and TcpipEndpoint in both paths,
 * and tcpipAttribute and tcpipIdentityUnknown later answer attribute queries from that endpoint.
 */
#include "tcpip_resources.h"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "kqsim/chassis_config.h"
#include "kqsim/chassis_link.h"
#include "visa_error.h"

namespace kqvisa {

namespace {

// How long a resource search waits for each host of KQ7120_VISA_HOSTS.
constexpr auto kHostSearchWait = std::chrono::milliseconds(2000);

constexpr ViAttrState number(long long value) { return static_cast<ViAttrState>(value); }

// The module the link reached, as the chassis server's list tells it: the one the device name states,
// or for inst0 the first of our modules (the server's rule for inst0).
std::optional<vxi11::ChassisModule> moduleOfLink(const TcpipName& name,
                                                 const std::vector<vxi11::ChassisModule>& modules) {
    // With a logical address in the device name, only that address is compared ("vxi0,24" takes
    // the listed module at 24, whatever its interface). Without one, the first module with our
    // manufacturer is taken. No match gives nothing.
    const auto stated = logicalAddressOfDevice(name.device);
    for (const vxi11::ChassisModule& module : modules) {
        if (stated ? module.logicalAddress == *stated : module.manufacturerId == kqsim::kOurManufacturerId)
            return module;
    }
    return std::nullopt;
}

kqsim::MountedModule mountedModule(const vxi11::ChassisModule& module) {
    kqsim::MountedModule mounted;
    mounted.config.interfaceNumber = module.interfaceNumber;
    mounted.config.logicalAddress = module.logicalAddress;
    mounted.config.slot = module.slot;
    mounted.config.manufacturerId = module.manufacturerId;
    mounted.config.modelCode = module.modelCode;
    mounted.manufacturerId = module.manufacturerId;
    mounted.modelCode = module.modelCode;
    return mounted;
}

ResourceDetails describe(const TcpipName& name, const std::string& address,
                         const std::optional<vxi11::ChassisModule>& module) {
    ResourceDetails details;
    details.descriptor = canonicalName(name);
    details.name.board = name.board;
    TcpipEndpoint endpoint{name, address, logicalAddressOfDevice(name.device), module.has_value()};
    // A module the server listed overrides the address the device name states. Without a listing,
    // the stated address, if any, still fills the configuration, and moduleKnown stays false.
    if (module) {
        details.module = mountedModule(*module);
        endpoint.logicalAddress = module->logicalAddress;
    } else if (endpoint.logicalAddress) {
        details.module.config.logicalAddress = *endpoint.logicalAddress;
    }
    details.tcpip = std::move(endpoint);
    return details;
}

std::vector<std::string> remoteHosts() {
    std::vector<std::string> hosts;
    const char* text = std::getenv(kRemoteHostsVariable);
    if (text == nullptr) return hosts;
    std::string_view rest(text);
    while (!rest.empty()) {
        // Hosts are split on spaces, tabs, commas and semicolons, and empty pieces between
        // adjacent separators are dropped. Brackets around an IPv6 address are removed, so "[::1],
        // lab5" gives ::1 and lab5.
        const std::size_t end = rest.find_first_of(" \t,;");
        std::string_view host = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        if (!host.empty()) hosts.emplace_back(host);
    }
    return hosts;
}

void addHostResources(const std::string& host, std::vector<ResourceDetails>& resources) {
    TcpipName first;
    first.host = host;
    // Connecting and listing share this one deadline, so those steps get kHostSearchWait in all.
    const kqsim::Deadline deadline = std::chrono::steady_clock::now() + kHostSearchWait;
    TcpipLink link(first, deadline);
    const auto modules = link.listModules(deadline);
    // A device that lists no modules is reported once, under the default device inst0.
    if (!modules) {
        resources.push_back(describe(first, link.hostAddressText(), std::nullopt));
        return;
    }
    for (const vxi11::ChassisModule& module : *modules) {
        TcpipName name = first;
        // Each listed module gets a name that logicalAddressOfDevice reads back: interface 0 and
        // address 24 give "vxi0,24".
        name.device =
            "vxi" + std::to_string(module.interfaceNumber) + "," + std::to_string(module.logicalAddress);
        resources.push_back(describe(name, link.hostAddressText(), module));
    }
}

}  // namespace

std::shared_ptr<InstrumentSession> openTcpipSession(const TcpipName& name, const kqsim::Deadline& deadline) {
    // If connecting fails (unknown host, timeout), the exception leaves here and no session is
    // made.
    auto link = std::make_shared<TcpipLink>(name, deadline);
    const auto modules = link->listModules(deadline);
    std::optional<vxi11::ChassisModule> module;
    if (modules) module = moduleOfLink(name, *modules);

    auto session = std::make_shared<InstrumentSession>();
    session->resource = describe(name, link->hostAddressText(), module);
    // The port is taken before the link is moved into the session, because link is empty after the
    // move.
    session->port = ModulePort::of(*link);
    session->link = std::move(link);
    return session;
}

std::vector<ResourceDetails> remoteHostResources() {
    std::vector<ResourceDetails> resources;
    for (const std::string& host : remoteHosts()) {
        // Each host is tried on its own, so a host that fails with one of the caught exceptions is
        // skipped and the search goes on; other exceptions still propagate.
        try {
            addHostResources(host, resources);
        } catch (const VisaError&) {
        } catch (const kqsim::ChassisTimeout&) {
        } catch (const kqsim::ChassisConnectionLost&) {
        } catch (const kqsim::ModuleLocked&) {
            // A host that does not answer, or answers with no device, has no resources to list.
        }
    }
    return resources;
}

TcpipLink* tcpipLinkOf(const InstrumentSession& session) {
    if (!session.resource.tcpip) return nullptr;
    // Null when the resource is not TCPIP or when its link is some other ModuleLink.
    return dynamic_cast<TcpipLink*>(session.link.get());
}

std::optional<AttributeValue> tcpipAttribute(const ResourceDetails& resource, ViAttr id) {
    // Non-TCPIP resources, and any id not listed below, give nothing.
    if (!resource.tcpip) return std::nullopt;
    const TcpipEndpoint& endpoint = *resource.tcpip;
    switch (id) {
        case VI_ATTR_INTF_TYPE:
            return number(VI_INTF_TCPIP);
        case VI_ATTR_INTF_NUM:
            return number(endpoint.name.board);
        case VI_ATTR_INTF_INST_NAME:
            return "TCPIP" + std::to_string(endpoint.name.board) + " (VXI-11)";
        case VI_ATTR_TCPIP_ADDR:
            return endpoint.address;
        case VI_ATTR_TCPIP_HOSTNAME:
            return endpoint.name.host;
        case VI_ATTR_TCPIP_DEVICE_NAME:
            return endpoint.name.device;
        case VI_ATTR_VXI_LA:
            // VI_UNKNOWN_LA when neither the device name nor the server's listing gave an address.
            return number(endpoint.logicalAddress ? *endpoint.logicalAddress : VI_UNKNOWN_LA);
        default:
            return std::nullopt;
    }
}

bool tcpipIdentityUnknown(const ResourceDetails& resource, ViAttr id) {
    // True only for a TCPIP resource the server did not list, and only for the identity attributes
    // a listing would have supplied.
    if (!resource.tcpip || resource.tcpip->moduleKnown) return false;
    switch (id) {
        case VI_ATTR_SLOT:
        case VI_ATTR_MANF_ID:
        case VI_ATTR_MODEL_CODE:
        case VI_ATTR_MANF_NAME:
        case VI_ATTR_MODEL_NAME:
        case VI_ATTR_MEM_BASE:
            return true;
        default:
            return false;
    }
}

}  // namespace kqvisa
