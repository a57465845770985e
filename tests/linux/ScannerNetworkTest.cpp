#include "app/linux/HostFiles.h"
#include "app/linux/NetCache.h"
#include "app/linux/Scanner.h"
#include "tests/linux/FixtureTree.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

} // namespace

void PrintTo(const NetInterface& n, std::ostream* out) {
    *out << n.id << " \"" << n.name << "\" wifi " << n.isWiFi << " active " << n.active << " ipv4";
    for (const auto& a : n.ipv4) {
        *out << " " << a;
    }
    *out << " in " << n.counters.inBytes << "/" << n.counters.inPackets << " out "
         << n.counters.outBytes << "/" << n.counters.outPackets << " primary " << n.isPrimary
         << " usb " << n.isUSB;
}

namespace {

constexpr const char* devHeading =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
    "drop fifo colls carrier compressed\n";
constexpr const char* routeHeading =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// One /proc/net/dev line as the kernel prints it.
std::string devLine(const std::string& name, IfCounters c) {
    return name + ": " + std::to_string(c.inBytes) + " " + std::to_string(c.inPackets) +
           " 0 0 0 0 0 0 " + std::to_string(c.outBytes) + " " + std::to_string(c.outPackets) +
           " 0 0 0 0 0 0\n";
}

std::string routeLine(const char* name, const char* destination, const char* gateway,
                      const char* flags, int metric, const char* mask) {
    return std::string(name) + "\t" + destination + "\t" + gateway + "\t" + flags + "\t0\t0\t" +
           std::to_string(metric) + "\t" + mask + "\t0\t0\t0\n";
}

// A network interface below the device folder `device` (a virtual one when it is empty).
std::string addInterface(FixtureTree& tree, const std::string& name, const std::string& device,
                         int type, const char* operstate) {
    const std::string folder = (device.empty() ? "/sys/devices/virtual" : device) + "/net/" + name;
    tree.attribute(folder + "/type", std::to_string(type));
    tree.attribute(folder + "/operstate", operstate);
    if (!device.empty()) {
        tree.link(folder + "/device", fs::path(device).lexically_relative(folder).string());
    }
    tree.link("/sys/class/net/" + name, "../.." + folder.substr(4));
    return folder;
}

TEST(ScannerNetwork, listsInterfacesWorthShowingPrimaryThenActiveThenByName) {
    const IfCounters wlanCounters{5000000000, 4000000, 300, 20};
    const IfCounters enoCounters{5, 0, 1, 0};
    FixtureTree tree;
    const std::string pci = "/sys/devices/pci0000:00";
    addInterface(tree, "lo", "", 772, "unknown");
    const std::string wlan = addInterface(tree, "wlan0", pci + "/0000:00:14.3", 1, "up");
    tree.link(wlan + "/phy80211", "../../ieee80211/phy0");
    tree.folder(pci + "/0000:00:14.3/ieee80211/phy0");
    addInterface(tree, "br0", "", 1, "up");
    addInterface(tree, "eno1", pci + "/0000:00:1f.6", 1, "down");
    const auto lan = tree.usbDevice("2-1", {.product = " USB 10/100/1000 LAN\t"});
    addInterface(tree, "enx00e04c680001", tree.usbInterface(lan, 0, 0xff).path, 1, "down");
    const auto dongle = tree.usbDevice("1-5", {.product = "802.11n NIC"});
    const std::string wlx =
        addInterface(tree, "wlx00c0ca000001", tree.usbInterface(dongle, 0, 0xff).path, 1, "down");
    tree.folder(wlx + "/wireless");
    addInterface(tree, "docker0", "", 1, "down");
    addInterface(tree, "veth0", "", 1, "up");
    tree.write("/proc/net/dev", std::string(devHeading) + devLine("lo", {900, 900, 9, 9}) +
                                    devLine("docker0", {}) + devLine("wlx00c0ca000001", {}) +
                                    devLine("enx00e04c680001", {}) + devLine("eno1", enoCounters) +
                                    devLine("br0", {}) + devLine("veth0", {7, 7, 1, 1}) +
                                    devLine("wlan0", wlanCounters));
    tree.write("/proc/net/route",
               std::string(routeHeading) +
                   routeLine("wlan0", "0001A8C0", "00000000", "0001", 600, "00FFFFFF") +
                   routeLine("wlan0", "00000000", "0101A8C0", "0003", 600, "00000000"));
    tree.write("/ifaddrs", "wlan0 192.168.1.23\nbr0 10.0.0.1\nwlan0 192.168.1.24\n");

    auto counters = Scanner::interfaceCounters();
    counters.erase("veth0"); // an interface without counters is never listed
    const auto list = Scanner::networkInterfaces(counters);
    const std::vector<NetInterface> expected{
        {"wlan0", "Wi-Fi", true, true, {"192.168.1.23", "192.168.1.24"}, wlanCounters, true, false},
        {"br0", "br0", false, true, {"10.0.0.1"}, {}, false, false},
        {"eno1", "Ethernet", false, false, {}, enoCounters, false, false},
        {"enx00e04c680001", "USB 10/100/1000 LAN", false, false, {}, {}, false, true},
        {"wlx00c0ca000001", "Wi-Fi", true, false, {}, {}, false, true},
    };
    EXPECT_EQ(list, expected);
}

TEST(ScannerNetwork, countersComeFromProcNetDevBeyondTheAttributeLimit) {
    FixtureTree tree;
    EXPECT_FALSE(Scanner::networkStoreAvailable());
    std::string text = devHeading;
    text += "  eth0:123 4 0 0 0 0 0 0 567 8 0 0 0 0 0 0\n"; // no space after the colon
    text += "broken: 1 2 3\n";
    for (int i = 0; i < 200; ++i) {
        text += devLine("veth" + std::to_string(i), {1, 2, 3, 4});
    }
    text += devLine("wlan0", {1ULL << 40, 1ULL << 33, 7, 9});
    ASSERT_GT(text.size(), 8192U);
    tree.write("/proc/net/dev", text);

    const auto counters = Scanner::interfaceCounters();
    EXPECT_TRUE(Scanner::networkStoreAvailable());
    EXPECT_EQ(counters.size(), 202U);
    EXPECT_FALSE(counters.contains("broken"));
    EXPECT_EQ(counters.at("eth0"), (IfCounters{123, 567, 4, 8}));
    EXPECT_EQ(counters.at("wlan0"), (IfCounters{1ULL << 40, 1ULL << 33, 7, 9}));
}

TEST(ScannerNetwork, primaryAndRouterAreTheDefaultRouteWithTheLowestMetric) {
    const struct {
        std::string routes;
        std::optional<std::string> primary;
        std::optional<std::string> router;
    } cases[] = {
        {routeLine("wlan0", "00000000", "0101A8C0", "0003", 600, "00000000") +
             routeLine("enx0", "00000000", "FE02A8C0", "0003", 100, "00000000"),
         "enx0", "192.168.2.254"},
        {routeLine("eth0", "00000000", "0100000A", "0003", 100, "00000000") +
             routeLine("eth1", "00000000", "0200000A", "0003", 100, "00000000"),
         "eth0", "10.0.0.1"},
        {routeLine("tun0", "00000000", "00000000", "0001", 50, "00000000"), "tun0", std::nullopt},
        {routeLine("eth0", "00000000", "0101A8C0", "0002", 0, "00000000") + // not up
             routeLine("eth0", "0001A8C0", "00000000", "0001", 0, "00FFFFFF"),
         std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        FixtureTree tree;
        tree.write("/proc/net/route", routeHeading + c.routes);
        const NetConfig config = Scanner::netConfig();
        EXPECT_EQ(config.primary, c.primary) << c.routes;
        EXPECT_EQ(config.router, c.router) << c.routes;
    }
}

TEST(ScannerNetwork, dnsServersLookPastTheLocalResolverStub) {
    const struct {
        std::optional<std::string> resolvConf;
        std::optional<std::string> upstream; // /run/systemd/resolve/resolv.conf
        std::vector<std::string> dns;
    } cases[] = {
        {"# by hand\nsearch lan\nnameserver 192.168.1.1\n  nameserver\t1.1.1.1\n#nameserver "
         "9.9.9.9",
         std::nullopt,
         {"192.168.1.1", "1.1.1.1"}},
        {"nameserver 127.0.0.53\noptions edns0 trust-ad\n",
         "nameserver 10.0.0.1\nnameserver fd00::1\n",
         {"10.0.0.1", "fd00::1"}},
        {"nameserver 127.0.0.53\n", std::nullopt, {"127.0.0.53"}},
        {"nameserver 127.0.0.53\nnameserver 9.9.9.9\n",
         "nameserver 10.0.0.1\n",
         {"127.0.0.53", "9.9.9.9"}},
        {std::nullopt, "nameserver 10.0.0.1\n", {}},
    };
    for (const auto& c : cases) {
        FixtureTree tree;
        if (c.resolvConf) {
            tree.write("/etc/resolv.conf", *c.resolvConf);
        }
        if (c.upstream) {
            tree.write("/run/systemd/resolve/resolv.conf", *c.upstream);
        }
        EXPECT_EQ(Scanner::netConfig().dns, c.dns) << c.resolvConf.value_or("(none)");
    }
}

TEST(ScannerNetwork, proxiesComeFromTheEnvironmentInAFixedOrder) {
    constexpr const char* variables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                         "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
    const struct {
        std::array<const char*, 6> values; // in the order of `variables`
        std::vector<std::string> proxies;
    } cases[] = {
        {{"http://proxy.example:3128/"}, {"Web proxy.example:3128"}},
        {{nullptr, "proxy.example"}, {"Web proxy.example"}},
        {{"lower:1", "upper:2"}, {"Web lower:1"}},
        {{"", "upper:2"}, {"Web upper:2"}},
        {{nullptr, nullptr, "http://user:secret@secure.example:8443"},
         {"Secure web secure.example:8443"}},
        {{nullptr, nullptr, nullptr, nullptr, nullptr, "socks5h://127.0.0.1:1080"},
         {"SOCKS 127.0.0.1:1080"}},
        {{"[::1]:3128", nullptr, "https://s.example:badport", nullptr, "socks://10.0.0.2"},
         {"Web ::1:3128", "Secure web s.example", "SOCKS 10.0.0.2"}},
        {{nullptr, nullptr, "s.example:443", nullptr, "HTTP://corp.example:8080"},
         {"Web corp.example:8080", "Secure web s.example:443"}},
        {{"http://:3128"}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        FixtureTree tree;
        std::vector<std::unique_ptr<EnvGuard>> guards;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            guards.push_back(std::make_unique<EnvGuard>(variables[i], c.values[i]));
        }
        EXPECT_EQ(Scanner::netConfig().proxies, c.proxies)
            << (c.values[0] ? c.values[0] : "-") << " " << (c.values[2] ? c.values[2] : "-");
    }
}

// Over a cache a steady scan opens nothing in /sys (each interface's operstate stays open) and no
// resolver file; whatever changed is read afresh, and every cycle lists what a scan from scratch
// lists.
TEST(ScannerNetwork, aCachedScanReadsAfreshWhatChanged) {
    FixtureTree tree;
    addInterface(tree, "lo", "", 772, "unknown");
    const std::string wlan =
        addInterface(tree, "wlan0", "/sys/devices/pci0000:00/0000:00:14.3", 1, "up");
    tree.folder(wlan + "/wireless");
    const auto adapter = [&](const char* product) {
        const auto lan = tree.usbDevice("2-1", {.product = product});
        addInterface(tree, "enx0", tree.usbInterface(lan, 0, 0xff).path, 1, "down");
    };
    adapter("LAN A");
    tree.write("/proc/net/dev", std::string(devHeading) + devLine("lo", {}) +
                                    devLine("wlan0", {1, 1, 1, 1}) + devLine("enx0", {}));
    tree.write("/etc/resolv.conf", "nameserver 10.0.0.1\n");

    Scanner::NetCache cache;
    const struct {
        const char* what;
        std::function<void()> change;
        std::string enx0; // the adapter's name shown
        bool enx0Active;
        std::vector<std::string> dns;
        bool steady;
    } cycles[] = {
        {"first", [] {}, "LAN A", false, {"10.0.0.1"}, false},
        {"steady", [] {}, "LAN A", false, {"10.0.0.1"}, true},
        {"adapter link up",
         [&] { tree.attribute("/sys/class/net/enx0/operstate", "up"); },
         "LAN A",
         true,
         {"10.0.0.1"},
         true},
        {"adapter plugged in again under the same name",
         [&] {
             const auto old = tree.at("/sys/bus/usb/devices/2-1");
             const auto real = std::filesystem::canonical(old);
             std::filesystem::rename(real, real.string() + ".old");
             for (const char* link : {"/sys/bus/usb/devices/2-1", "/sys/bus/usb/devices/2-1:1.0",
                                      "/sys/class/net/enx0"}) {
                 tree.remove(link);
             }
             adapter("LAN B");
             std::filesystem::remove_all(real.string() + ".old");
         },
         "LAN B",
         false,
         {"10.0.0.1"},
         false},
        {"resolver rewritten",
         [&] { tree.write("/etc/resolv.conf", "nameserver 10.0.0.2\n"); },
         "LAN B",
         false,
         {"10.0.0.2"},
         false},
    };
    for (const auto& c : cycles) {
        SCOPED_TRACE(c.what);
        c.change();
        const std::uint64_t before = HostFiles::opens();
        const auto counters = Scanner::interfaceCounters(cache);
        const auto list = Scanner::networkInterfaces(counters, cache);
        const auto config = Scanner::netConfig(cache);
        const std::uint64_t opens = HostFiles::opens() - before;
        EXPECT_EQ(list, Scanner::networkInterfaces(counters));
        EXPECT_EQ(config, Scanner::netConfig());
        const auto enx0 = std::find_if(list.begin(), list.end(),
                                       [](const NetInterface& n) { return n.id == "enx0"; });
        ASSERT_EQ(list.size(), 2U);
        ASSERT_NE(enx0, list.end());
        EXPECT_EQ(enx0->name, c.enx0);
        EXPECT_EQ(enx0->active, c.enx0Active);
        EXPECT_EQ(config.dns, c.dns);
        if (c.steady) {
            // /proc/net/dev, once, which changes with every packet; the operstates stay open.
            EXPECT_EQ(opens, 1U);
        }
    }
}

} // namespace
} // namespace vantrel
