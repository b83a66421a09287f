// IPv4 socket addresses as the socket layer spells them: the settings' texts (a dotted address,
// a decimal port or a service name) into sockaddr_in, and an address back into dotted text.
// Used by AsyncSocket, which also answers its own local and peer addresses from here.
#pragma once

#include <netinet/in.h>

#include <string>

namespace platform {

// "" is any address; false unless text is a dotted IPv4 address.
bool parseSocketAddress(const std::string& text, in_addr& out);
// Decimal 0..65535 or a service name of proto ("ftp" and "ftp-data" also without the services
// database); "" is 0, any port. -1 for anything else.
int parseSocketPort(const std::string& text, const std::string& proto);
sockaddr_in makeSocketAddress(in_addr address, int port);
std::string dottedAddress(const sockaddr_in& sa);

}  // namespace platform
