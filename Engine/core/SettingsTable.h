#pragma once
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/NumberConversion.h"
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

// The keys of one settings file in one place: each row names the key, the
// member it fills, its default and, for whole numbers, its limits. Defaults
// are applied, keys read and the file written from the same rows; rows are
// written in table order and keys match exactly.
//
// Reading a number by the member's type: a float as it is, an int truncated
// toward zero (and clamped when the row has limits), a bool true when the
// truncated value is nonzero. The row's rule can change that (see Rule).
template <class Owner>
class SettingsTable {
public:
    using Member = std::variant<float Owner::*, int Owner::*, bool Owner::*, std::wstring Owner::*>;

    enum class Rule {
        Plain,
        // A bool true only for a value above 0; a float kept only when finite
        // and above 0, else 0.
        Positive,
        // Known, but kept at its default and not written.
        Fixed,
        // Read, but not written.
        NotSaved,
    };

    struct Setting {
        const wchar_t* name;
        Member member;
        double number = 0.0;
        const wchar_t* text = L"";
        int min = 0, max = 0;  // clamped only when min < max
        Rule rule = Rule::Plain;

        Setting positive() const { return with(Rule::Positive); }
        Setting fixed() const { return with(Rule::Fixed); }
        Setting notSaved() const { return with(Rule::NotSaved); }

    private:
        Setting with(Rule r) const {
            Setting s = *this;
            s.rule = r;
            return s;
        }
    };

    static Setting number(const wchar_t* name, float Owner::*member, float defaultValue) {
        return {name, member, defaultValue};
    }
    static Setting integer(const wchar_t* name, int Owner::*member, int defaultValue, int min = 0, int max = 0) {
        return {name, member, double(defaultValue), L"", min, max};
    }
    static Setting flag(const wchar_t* name, bool Owner::*member, bool defaultValue) {
        return {name, member, defaultValue ? 1.0 : 0.0};
    }
    static Setting text(const wchar_t* name, std::wstring Owner::*member, const wchar_t* defaultValue = L"") {
        return {name, member, 0.0, defaultValue};
    }

    // logClamps: a clamped value logs "<key> = <read> is out of range; using
    // <kept>." (Parsing, Warning); otherwise clamping is silent.
    SettingsTable(std::initializer_list<Setting> rows, bool logClamps) : rows(rows), logClamps(logClamps) {}

    void applyDefaults(Owner& owner) const {
        for (const Setting& s : rows)
            applyDefault(owner, s);
    }

    // False when the key is not a number row of the table.
    bool readNumber(Owner& owner, const std::wstring& key, double value) const {
        const Setting* s = find(key);
        if (!s || std::holds_alternative<std::wstring Owner::*>(s->member))
            return false;
        if (s->rule == Rule::Fixed) {
            applyDefault(owner, *s);
            return true;
        }
        if (auto m = std::get_if<float Owner::*>(&s->member)) {
            if (s->rule == Rule::Positive)
                owner.** m = positive(*s, value);
            else
                owner.** m = static_cast<float>(value);
        } else if (auto m = std::get_if<bool Owner::*>(&s->member)) {
            owner.** m = s->rule == Rule::Positive ? value > 0 : truncToInt32(value) != 0;
        } else if (auto m = std::get_if<int Owner::*>(&s->member)) {
            owner.** m = clamp(*s, truncToInt32(value));
        }
        return true;
    }

    // False when the key is not a text row of the table.
    bool readText(Owner& owner, const std::wstring& key, const std::wstring& value) const {
        const Setting* s = find(key);
        auto m = s ? std::get_if<std::wstring Owner::*>(&s->member) : nullptr;
        if (!m)
            return false;
        owner.** m = s->rule == Rule::Fixed ? std::wstring(s->text) : value;
        return true;
    }

    void write(const Owner& owner, DataFile& file, std::ostream& out) const {
        for (const Setting& s : rows) {
            if (s.rule == Rule::Fixed || s.rule == Rule::NotSaved)
                continue;
            std::visit(
                [&](auto member) {
                    using T = std::remove_cv_t<std::remove_reference_t<decltype(owner.*member)>>;
                    if constexpr (std::is_same_v<T, std::wstring>)
                        file.writeString(out, s.name, owner.*member);
                    else if constexpr (std::is_same_v<T, bool>)
                        file.writeNumber(out, s.name, owner.*member ? 1 : 0);
                    else
                        file.writeNumber(out, s.name, owner.*member);
                },
                s.member);
        }
    }

    const std::vector<Setting>& getRows() const { return rows; }

private:
    const Setting* find(const std::wstring& key) const {
        for (const Setting& s : rows)
            if (key == s.name)
                return &s;
        return nullptr;
    }
    void applyDefault(Owner& owner, const Setting& s) const {
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(owner.*member)>;
                if constexpr (std::is_same_v<T, std::wstring>)
                    owner.*member = s.text;
                else if constexpr (std::is_same_v<T, bool>)
                    owner.*member = s.number != 0.0;
                else
                    owner.*member = static_cast<T>(s.number);
            },
            s.member);
    }
    // No negative or non-finite value; 0 stays 0 without a word.
    float positive(const Setting& s, double value) const {
        if (std::isfinite(value) && value >= 0)
            return static_cast<float>(value);
        if (logClamps)
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePriorityWarning,
                                                             L"%s = %g is out of range; using 0.\n", s.name, value);
        return 0.0f;
    }
    int clamp(const Setting& s, int value) const {
        if (s.min >= s.max)
            return value;
        int kept = std::clamp(value, s.min, s.max);
        if (kept != value && logClamps)
            DebugOutput::getInstance()->printChannelPriority(
                eDebugChannelParsing, ePriorityWarning, L"%s = %d is out of range; using %d.\n", s.name, value, kept);
        return kept;
    }

    std::vector<Setting> rows;
    bool logClamps;
};
