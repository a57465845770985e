// How a proxy setting's text becomes the line that is shown and logged ("Web host:port",
// "Auto-config url"): user names, passwords and queries left out, every line inert and bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ProxyText {

// The kinds of line, in the order they are listed.
enum class Kind : std::uint8_t { web, secureWeb, socks, autoConfig, autoDiscovery };

struct Line {
    Kind kind;
    std::string text;
    friend bool operator==(const Line&, const Line&) = default;
};

// The longest host and auto-config URL a line carries; longer ones are cut and end in "…".
inline constexpr std::size_t hostLimit = 255;
inline constexpr std::size_t urlLimit = 512;

struct Address {
    std::string scheme; // lower case, empty when the value has none
    std::string host;   // as written, not yet made inert
    std::optional<long> port;
};

// "scheme://user:password@host:port/path", every part but the host optional. The user and
// password are dropped: they never reach a line. None when there is no host.
std::optional<Address> parseAddress(std::string_view value);

// "{label} {host}" followed by ":{port}" when there is a port.
Line proxyLine(Kind kind, const Address& address);

// "Auto-config {url}", the URL without user name, password, query or fragment.
Line autoConfigLine(std::string_view url);
// "Auto-discovery (WPAD)".
Line autoDiscoveryLine();

// The lines of every source, in the order of their kinds, a source's own order kept within a
// kind (sources listed first come first); a line met again is left out.
std::vector<std::string> merged(std::vector<Line> lines);

// The lines of a kioslaverc's [Proxy Settings] group: manual proxies ("http://host 8080" or
// "http://host:8080"), the auto-config script or auto-discovery, as its ProxyType says. Type 4
// (the proxy variables) adds nothing: the variables are read as such.
std::vector<Line> kioslaverc(std::string_view text);

} // namespace vantrel::ProxyText
