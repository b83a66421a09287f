// PORT and REST arguments: the readers accept exactly what they promise and nothing else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "engine/FtpSrvFormat.h"

using namespace engine;

namespace {

void checkRest(std::string_view text) {
    int64_t v = 7;
    bool ok = parseRestOffset(text, v);
    if (!ok) {
        fuzzcheck::check(v == 7, "refused REST offset changed the value", text);
        return;
    }
    // What was read prints back as the text, but a "+" and leading zeros.
    std::string_view digits = text;
    bool negative = false;
    if (digits[0] == '+' || digits[0] == '-') {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    while (digits.size() > 1 && digits[0] == '0')
        digits.remove_prefix(1);
    std::string expected = (negative && digits != "0" ? "-" : "") + std::string(digits);
    fuzzcheck::check(std::to_string(v) == expected, "REST offset read wrongly", text);
}

void checkPort(std::string_view text) {
    auto args = parsePortArgs(text);
    if (!args)
        return;
    // The host is a dotted address the address reader takes back, never a name.
    fuzzcheck::check(parseDecimalIPv4(args->host).has_value(), "PORT host not an address", text);
    for (char c : text) {
        bool allowed = (c >= '0' && c <= '9') || c == ',' || c == ' ' || c == '\t';
        if (!allowed) {
            // Only what follows the sixth number may hold other bytes.
            size_t commas = 0;
            for (char d : text.substr(0, text.find(c)))
                commas += d == ',';
            fuzzcheck::check(commas >= 6, "PORT accepted a stray byte", text);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    checkRest(text);
    checkPort(text);
    parseDecimalIPv4(text);
    return 0;
}
