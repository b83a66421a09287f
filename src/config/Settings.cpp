/*
 * Builds the setting table from TARNBY_SETTINGS at compile time. It checks that each KEPT member's
 * type matches its row's kind and that rows sit in id order. Reading a row goes through a store
 * lookup by kind, then integer clamping, then the text rule, and the default stands in whenever a
 * step fails. loadSettings adds write-back according to each row's fix. checkedValue applies the
 * same rules, plus a line-break check, to values offered at run time.
 */
#include "config/Settings.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#ifndef TARNBY_VERSION_MAJOR
// These apply only when the build defines no TARNBY_VERSION_MAJOR; only that one macro is tested.
#define TARNBY_VERSION_MAJOR 1
#define TARNBY_VERSION_MINOR 0
#define TARNBY_VERSION_PATCH 0
#define TARNBY_VERSION_TWEAK 0
#endif

namespace config {

namespace {

using Fix = SettingRule::Fix;

bool notEmpty(std::string_view text) {
    return !text.empty();
}

// Accepts '#' followed by exactly six hex digits of either case: "#99ccff" passes, while "#99ccf"
// and "99ccff0" fail.
bool isColour(std::string_view text) {
    if (text.size() != 7 || text[0] != '#')
        return false;
    return std::all_of(text.begin() + 1, text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Text that parseInt32 refuses fails, and so does zero or below: "10" passes, "0" and "-3" fail.
bool isPositive(std::string_view text) {
    const auto v = parseInt32(std::string(text));
    return v && *v > 0;
}

constexpr SettingRule withFix(SettingRule rule, Fix fix) {
    rule.fix = fix;
    return rule;
}

// std::get throws bad_variant_access for another alternative, so a put must only receive its own
// row's kind, as both defaultValue and read provide.
void take(bool& field, SettingValue value) {
    field = std::get<bool>(value);
}
void take(int& field, SettingValue value) {
    field = std::get<int32_t>(value);
}
void take(std::string& field, SettingValue value) {
    field = std::get<std::string>(std::move(value));
}
void take(std::vector<std::string>& field, SettingValue value) {
    field = std::get<std::vector<std::string>>(std::move(value));
}

// The alternative of SettingValue each kind holds.
template <SettingKind K, typename Member>
constexpr bool kindMatches() {
    // Member is void for STORED rows, which keep no member, so any kind passes.
    if constexpr (std::is_void_v<Member>)
        return true;  // STORED
    else if constexpr (K == SettingKind::Boolean)
        return std::is_same_v<Member, bool>;
    else if constexpr (K == SettingKind::Integer)
        return std::is_same_v<Member, int>;
    else if constexpr (K == SettingKind::Text)
        return std::is_same_v<Member, std::string>;
    else
        return std::is_same_v<Member, std::vector<std::string>>;
}

#define ANY (SettingRule{})
#define RANGE(lo, hi) (SettingRule{.min = lo, .max = hi})
#define NOT_EMPTY (SettingRule{.accepts = notEmpty})
#define DECIMAL (SettingRule{.accepts = isDecimalNumber})
#define COLOUR (SettingRule{.accepts = isColour})
#define POSITIVE (SettingRule{.accepts = isPositive})
#define FIX(rule) withFix(rule, Fix::Store)
#define FIX_MISSING(rule) withFix(rule, Fix::StoreMissing)

// Each KEPT member's type must be the one its row's kind holds.
#define KEPT(member) decltype(std::declval<Settings&>().member)
#define STORED void
#define TARNBY_SETTING_CHECK(id, section, name, kind, def, kept, rule) \
    static_assert(kindMatches<SettingKind::kind, kept>(),              \
                  #id " is kept in a member of another kind");
TARNBY_SETTINGS(TARNBY_SETTING_CHECK)
#undef TARNBY_SETTING_CHECK
#undef KEPT
#undef STORED

#define KEPT(member)                                             \
    +[](const Settings& s) -> SettingValue { return s.member; }, \
        +[](Settings& s, SettingValue v) { take(s.member, std::move(v)); }
#define STORED nullptr, nullptr
#define TARNBY_SETTING_ROW(id, section, name, kind, def, kept, rule) \
    SettingDef{setting::id, section, name, SettingKind::kind, def, rule, kept},
constexpr std::array<SettingDef, setting::kCount> kTable = {TARNBY_SETTINGS(TARNBY_SETTING_ROW)};
#undef TARNBY_SETTING_ROW
#undef KEPT
#undef STORED
#undef ANY
#undef RANGE
#undef NOT_EMPTY
#undef DECIMAL
#undef COLOUR
#undef POSITIVE
#undef FIX
#undef FIX_MISSING

constexpr bool rowsInIdOrder() {
    for (size_t i = 0; i < kTable.size(); ++i)
        if (static_cast<size_t>(kTable[i].id) != i)
            return false;
    return true;
}
static_assert(rowsInIdOrder());

// Splits on '\n' only. A trailing newline adds no empty line and empty text gives an empty list:
// "a\nb\n" gives {"a","b"}, and "a\n\nb" gives {"a","","b"}.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// The text a rule judges: what the store holds for the value.
std::string storedText(const SettingValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* number = std::get_if<int32_t>(&value))
        return std::to_string(*number);
    return {};
}

// A store line holds one value: CR, LF and NUL can never be stored.
bool hasLineBreak(const SettingValue& value) {
    const auto breaks = [](const std::string& text) {
        // The explicit length 3 keeps NUL in the set; a string_view built from the literal alone
        // would stop at it.
        return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
    };
    if (const auto* text = std::get_if<std::string>(&value))
        return breaks(*text);
    if (const auto* lines = std::get_if<std::vector<std::string>>(&value))
        return std::any_of(lines->begin(), lines->end(), breaks);
    return false;
}

struct Read {
    SettingValue value;
    bool missing = false;
    bool corrected = false;  // the rule changed what was stored
};

std::optional<SettingValue> findValue(const SettingsStore& store, const SettingDef& d) {
    switch (d.kind) {
        case SettingKind::Boolean:
            if (const auto v = store.findBool(d.section, d.name))
                return *v;
            break;
        case SettingKind::Integer:
            if (const auto v = store.findInteger(d.section, d.name))
                return *v;
            break;
        case SettingKind::Text:
            if (auto v = store.findString(d.section, d.name))
                return std::move(*v);
            break;
        case SettingKind::List:
            if (auto v = store.findList(d.section, d.name))
                return std::move(*v);
            break;
    }
    return std::nullopt;
}

Read read(const SettingsStore& store, const SettingDef& d) {
    Read r{defaultValue(d.id)};
    // Presence is tested as text first, so a value that does not read as the row's kind is told
    // apart from an absent one; only absence sets missing.
    if (!store.findString(d.section, d.name)) {
        r.missing = true;
        return r;
    }
    auto found = findValue(store, d);
    if (!found)
        return r;  // another kind: left as it is
    if (auto* number = std::get_if<int32_t>(&*found)) {
        // The rule's range defaults to the full int32 range. A stored 500 for AntiHammerSecs
        // becomes 200 and is marked corrected.
        const int32_t clamped = std::clamp(*number, d.rule.min, d.rule.max);
        r.corrected = clamped != *number;
        *number = clamped;
    }
    // A refused value leaves r.value at its default. An empty Port reads as "21" and, because of
    // FIX, is written back at load.
    if (d.rule.accepts && !d.rule.accepts(storedText(*found))) {
        r.corrected = true;
        return r;
    }
    r.value = std::move(*found);
    return r;
}

}  // namespace

PopupAppearance::PopupAppearance()
    : color1(std::get<std::string>(defaultValue(setting::PopupColor1))),
      color2(std::get<std::string>(defaultValue(setting::PopupColor2))),
      seconds(std::get<int32_t>(defaultValue(setting::PopupSeconds))),
      cascade(std::get<bool>(defaultValue(setting::PopupCascade))) {}

PopupAppearance::PopupAppearance(std::string color1, std::string color2, int seconds, bool cascade)
    : color1(std::move(color1)), color2(std::move(color2)), seconds(seconds), cascade(cascade) {}

// Every kept member gets its default through its row's put, including the members declared without
// initializers.
Settings::Settings() {
    for (const SettingDef& d : kTable)
        if (d.kept())
            d.put(*this, defaultValue(d.id));
}

std::span<const SettingDef> settingsTable() {
    return kTable;
}

const SettingDef& settingDef(setting::Id id) {
    return kTable[static_cast<size_t>(id)];
}

// Booleans parse as integers and are true when non-zero, an integer text that does not parse gives
// 0, and a list splits on '\n'.
SettingValue defaultValue(setting::Id id) {
    const SettingDef& d = settingDef(id);
    switch (d.kind) {
        case SettingKind::Boolean:
            return parseInt32(d.defaultText).value_or(0) != 0;
        case SettingKind::Integer:
            return parseInt32(d.defaultText).value_or(0);
        case SettingKind::Text:
            return std::string(d.defaultText);
        case SettingKind::List:
            return splitLines(d.defaultText);
    }
    return std::string();
}

std::optional<SettingValue> checkedValue(setting::Id id, SettingValue value) {
    const SettingDef& d = settingDef(id);
    // SettingValue's alternatives follow SettingKind's order, so comparing the variant index with
    // the kind checks the kind: a string has index 2, and Text is 2.
    if (value.index() != static_cast<size_t>(d.kind) || hasLineBreak(value))
        return std::nullopt;
    // Unlike a failing text rule, clamping does not refuse here: 70000 for PassiveBigPort is taken
    // as 65535.
    if (auto* number = std::get_if<int32_t>(&value))
        *number = std::clamp(*number, d.rule.min, d.rule.max);
    if (d.rule.accepts && !d.rule.accepts(storedText(value)))
        return std::nullopt;
    return value;
}

SettingValue readSetting(const SettingsStore& store, setting::Id id) {
    return read(store, settingDef(id)).value;
}

bool writeSetting(SettingsStore& store, setting::Id id, const SettingValue& value) {
    const SettingDef& d = settingDef(id);
    if (value.index() != static_cast<size_t>(d.kind))
        return false;
    return std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return store.writeBool(d.section, d.name, v);
            else if constexpr (std::is_same_v<T, int32_t>)
                return store.writeInteger(d.section, d.name, v);
            else if constexpr (std::is_same_v<T, std::string>)
                return store.writeString(d.section, d.name, v);
            else
                return store.writeList(d.section, d.name, v);
        },
        value);
}

Settings loadSettings(SettingsStore& store) {
    Settings s;
    for (const SettingDef& d : kTable) {
        if (!d.kept())
            continue;
        Read r = read(store, d);
        // Keep never writes, Store writes corrected values, and StoreMissing writes missing ones
        // as well; a missing "max upload" is therefore stored as "0".
        const bool writeBack = (r.corrected && d.rule.fix != Fix::Keep) ||
                               (r.missing && d.rule.fix == Fix::StoreMissing);
        if (writeBack)
            writeSetting(store, d.id, r.value);
        d.put(s, std::move(r.value));
    }
    return s;
}

bool isDecimalNumber(std::string_view text) {
    // Empty text and a lone "." fail because no digit was seen. "3." and ".5" pass, and "1.2.3"
    // fails at its second point.
    bool digit = false, point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

std::string connectionsText(size_t sessions, const Settings& settings) {
    // maxUsersAllowed shows only while maxUsers is on: 3 sessions with a limit of 10 give "3 /
    // 10".
    return std::to_string(sessions) + " / " +
           (settings.maxUsers ? std::to_string(settings.maxUsersAllowed) : "unlimited");
}

std::string compactVersion() {
    // The fields are concatenated as they are: 1,0,0,0 gives "1000", and 1,12,0,0 gives "11200".
    return std::to_string(TARNBY_VERSION_MAJOR) + std::to_string(TARNBY_VERSION_MINOR) +
           std::to_string(TARNBY_VERSION_PATCH) + std::to_string(TARNBY_VERSION_TWEAK);
}

std::string dottedVersion() {
    return std::to_string(TARNBY_VERSION_MAJOR) + "." + std::to_string(TARNBY_VERSION_MINOR) + "." +
           std::to_string(TARNBY_VERSION_PATCH) + "." + std::to_string(TARNBY_VERSION_TWEAK);
}

}  // namespace config
