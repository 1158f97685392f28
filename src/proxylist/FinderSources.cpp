#include "proxylist/FinderSources.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace orq {

namespace {

// Each value followed by ";": a last piece without its ";" is not a value.
std::vector<std::string> splitStored(std::string_view text) {
    // Empty values are kept, since a value's position ties it to its source: "a;;b;" gives "a", ""
    // and "b", while "a;b" gives only "a".
    std::vector<std::string> values;
    size_t pos = 0;
    for (;;) {
        size_t semi = text.find(';', pos);
        if (semi == std::string_view::npos) break;
        values.emplace_back(text.substr(pos, semi - pos));
        pos = semi + 1;
    }
    return values;
}

std::string trimmed(std::string_view text) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    size_t b = 0, e = text.size();
    while (b < e && space(text[b])) ++b;
    while (e > b && space(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

// Text without a leading number counts as 0, which the callers treat as "no column" or "no port".
int toInt(const std::string& text) {
    return std::atoi(text.c_str());
}

// All thirteen fields in one text, for the equality test of the import.
std::string sourceKey(const FinderSource& s) {
    // The length before each value keeps neighbouring fields apart: "ab","c" gives "2:ab1:c" and
    // "a","bc" gives "1:a2:bc", where plain joining would make them equal.
    std::string key;
    for (int f = 0; f < kSourceFieldCount; ++f) {
        const std::string& value = sourceField(s, f);
        key += std::to_string(value.size());
        key += ':';
        key += value;
    }
    return key;
}

// Turns a selection into ascending, distinct, valid positions. With 4 rows, {3, 1, 3, 9} becomes
// {1, 3}. remove() relies on this order, and a stale position is dropped instead of reaching past
// the end.
void sortUnique(std::vector<size_t>& v, size_t size) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    v.erase(std::remove_if(v.begin(), v.end(), [&](size_t i) { return i >= size; }), v.end());
}

}  // namespace

// The numbers are fixed by the stored lists and the export file, so a new field can't be put in
// between without shifting existing data. An index outside 0 to 11 gives the default port.
std::string& sourceField(FinderSource& s, int field) {
    switch (field) {
        case 0:
            return s.url;
        case 1:
            return s.use;
        case 2:
            return s.ipColumn;
        case 3:
            return s.portColumn;
        case 4:
            return s.locationColumn;
        case 5:
            return s.countriesMode;
        case 6:
            return s.countries;
        case 7:
            return s.scope;
        case 8:
            return s.loginRequired;
        case 9:
            return s.login;
        case 10:
            return s.password;
        case 11:
            return s.loginMethod;
        default:
            return s.defaultPort;
    }
}

// The cast lets both overloads share one switch; the result is const again, so callers can't write
// through it.
const std::string& sourceField(const FinderSource& s, int field) {
    return sourceField(const_cast<FinderSource&>(s), field);
}

void FinderSources::load(const SourceTexts& stored) {
    std::array<std::vector<std::string>, kSourceFieldCount> lists;
    for (int f = 0; f < kSourceFieldCount; ++f) lists[f] = splitStored(stored[f]);
    // The URL list alone decides how many sources there are; surplus values in longer lists are
    // not assigned to a source.
    const size_t count = lists[0].size();
    // A list shorter than the URLs' leaves the blank source's value in the rest.
    m_sources.assign(count, FinderSource{});
    for (int f = 0; f < kSourceFieldCount; ++f)
        for (size_t i = 0; i < count && i < lists[f].size(); ++i)
            sourceField(m_sources[i], f) = lists[f][i];
    // These values stand when a stored list is empty, as on a first run.
    m_defaults = FinderSource{};
    m_defaults.url = "http://";
    m_defaults.defaultPort = "80";
    // URL, countries mode, scope, login required, login method and port carry over to the next
    // ADD. The last value of the whole stored list is taken, even if it lies beyond the number of
    // URLs.
    for (int f : {0, 5, 7, 8, 11, 12})
        if (!lists[f].empty()) sourceField(m_defaults, f) = lists[f].back();
    fixCurrentIndex();
    m_changed = false;
}

SourceTexts FinderSources::save() const {
    SourceTexts texts;
    for (const auto& s : m_sources)
        for (int f = 0; f < kSourceFieldCount; ++f) texts[f] += sourceField(s, f) + ";";
    return texts;
}

void FinderSources::fixCurrentIndex() {
    // The size is cast to int because in an unsigned comparison a current index of -1 would count
    // as beyond the end.
    if (m_current >= int(m_sources.size())) m_current = int(m_sources.size()) - 1;
}

// Only the six remembered fields come from the defaults; columns, countries and the login data
// start blank, so one source's password never turns up in the next.
FinderSource FinderSources::addProposal() const {
    FinderSource s;
    s.url = m_defaults.url;
    s.use = "1";
    s.ipColumn = s.portColumn = s.locationColumn = "0";
    s.countriesMode = m_defaults.countriesMode;
    s.countries.clear();
    s.scope = m_defaults.scope;
    s.loginRequired = m_defaults.loginRequired;
    s.login.clear();
    s.password.clear();
    s.loginMethod = m_defaults.loginMethod;
    s.defaultPort = m_defaults.defaultPort;
    return s;
}

void FinderSources::takeDefaults(const FinderSource& s) {
    for (int f : {0, 5, 7, 8, 11, 12}) sourceField(m_defaults, f) = sourceField(s, f);
}

void FinderSources::add(const FinderSource& saved) {
    takeDefaults(saved);
    m_sources.push_back(saved);
    m_current = int(m_sources.size()) - 1;
    m_changed = true;
}

void FinderSources::modify(size_t index, const FinderSource& saved) {
    if (index >= m_sources.size()) return;
    takeDefaults(saved);
    m_sources[index] = saved;
    m_current = int(index);
    m_changed = true;
}

void FinderSources::duplicate(std::vector<size_t> selected) {
    sortUnique(selected, m_sources.size());
    if (selected.empty()) return;
    // The first copy becomes the current row, as the copies are appended after the present end.
    m_current = int(m_sources.size());
    // Rows are reached by index because appending may move the vector's storage; the positions
    // selected stay valid.
    for (size_t i : selected) m_sources.push_back(m_sources[i]);
    m_changed = true;
}

void FinderSources::remove(std::vector<size_t> selected) {
    sortUnique(selected, m_sources.size());
    if (selected.empty()) return;
    // Erasing from the highest position down keeps the remaining, lower positions correct.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        m_sources.erase(m_sources.begin() + std::ptrdiff_t(*it));
    // The row that moves up into the last removed place is meant only roughly: removing 1 and 3
    // from five rows gives 3, which fixCurrentIndex() lowers to 2, the new last row.
    m_current = int(selected.back());
    fixCurrentIndex();
    m_changed = true;
}

void FinderSources::setAllInUse(bool use) {
    for (auto& s : m_sources) s.use = use ? "1" : "0";
    m_changed = true;
}

void FinderSources::setInUse(size_t index, bool use) {
    if (index >= m_sources.size()) return;
    m_sources[index].use = use ? "1" : "0";
    m_changed = true;
}

// Returns copies, so later changes to the list don't affect the result.
std::vector<FinderSource> FinderSources::inUse() const {
    std::vector<FinderSource> out;
    for (const auto& s : m_sources)
        if (s.use == "1") out.push_back(s);
    return out;
}

std::string FinderSources::exportText(std::vector<size_t> selected) const {
    sortUnique(selected, m_sources.size());
    std::string out;
    for (size_t i : selected) {
        // Field 10 is the password. Its empty value still gets a separator, because importText()
        // needs all thirteen fields.
        for (int f = 0; f < kSourceFieldCount; ++f)
            out += (f == 10 ? std::string() : sourceField(m_sources[i], f)) + ";; ";
        out += "\n";
    }
    return out;
}

SourceImport FinderSources::importText(std::string_view text) {
    SourceImport result;
    // A set of the sources held, so a large file imports in linear time.
    std::unordered_set<std::string> held;
    held.reserve(m_sources.size() * 2);
    for (const auto& s : m_sources) held.insert(sourceKey(s));
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        // Accepts files with Windows line ends.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t p = line.find(";; ");
        if (p == std::string_view::npos) {
            result.wrongFormat = true;
            break;
        }
        // A line whose URL part is shorter than three characters is skipped without ending the
        // import, unlike a line with no separator at all.
        if (p < 3) continue;
        FinderSource source;
        source.url = trimmed(line.substr(0, p));
        size_t start = p + 3;
        bool complete = true;
        for (int f = 1; f < kSourceFieldCount; ++f) {
            // An empty field has its separator right at start and gives "". A line that runs out
            // of separators before the thirteenth field is dropped whole, so no half-filled source
            // is added.
            size_t end = line.find(";; ", start);
            if (end == std::string_view::npos) {
                complete = false;
                break;
            }
            sourceField(source, f) = trimmed(line.substr(start, end - start));
            start = end + 3;
        }
        if (!complete) continue;
        // One insert both tests and records the source, so a line repeated within the file is
        // added once too.
        if (!held.insert(sourceKey(source)).second) continue;
        m_sources.push_back(std::move(source));
        ++result.added;
        m_changed = true;
    }
    return result;
}

std::string sourceFileName(const std::string& name, int filterIndex) {
    if (filterIndex != 0) return name;
    // A name under four characters can't end in ".txt" and gets an empty tail, which also keeps
    // the subtraction from wrapping.
    std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return tail == ".txt" ? name : name + ".txt";
}

SourceEdit SourceEdit::open(const FinderSource& source) {
    SourceEdit e;
    e.source = source;
    // One column number other than 0 is enough to show the source in column format.
    e.columnFormat = toInt(source.ipColumn) != 0 || toInt(source.portColumn) != 0;
    e.getLocation = toInt(source.locationColumn) != 0;
    e.defaultPortOn = toInt(source.defaultPort) > 0;
    e.confirmPassword = source.password;
    size_t pos = 0;
    const std::string& c = source.countries;
    while (pos < c.size()) {
        size_t comma = c.find(',', pos);
        if (comma == std::string::npos) comma = c.size();
        // Empty pieces are left out: "US,,DE" ticks US and DE.
        if (comma > pos) e.tickedCountries.push_back(c.substr(pos, comma - pos));
        pos = comma + 1;
    }
    // Running the rules once brings a stored source with contradicting fields, such as a location
    // column without IP and port columns, into a state the dialog can show.
    if (!e.columnFormat) e.setColumnFormat(false);
    if (!e.getLocation) e.setGetLocation(false);
    return e;
}

void SourceEdit::setColumnFormat(bool columns) {
    // Columns 1, 2 and 4 are proposed only on the change from IP:PORT format; a repeated call with
    // column format already on leaves the user's numbers alone.
    const bool switched = columns && !columnFormat;
    columnFormat = columns;
    if (!columns) {
        source.ipColumn = source.portColumn = source.locationColumn = "0";
        setGetLocation(false);
    } else if (switched) {
        source.ipColumn = "1";
        source.portColumn = "2";
        source.locationColumn = "4";
    }
}

void SourceEdit::setGetLocation(bool on) {
    if (!columnFormat) on = false;
    getLocation = on;
    if (!on) {
        source.locationColumn = "0";
        // Without locations no proxy can be of a selected country: such a source would
        // never add anything, and its countries choice is disabled.
        source.countriesMode = "0";
    } else if (toInt(source.locationColumn) <= 0) {
        // The first column that is neither the IP nor the port column.
        int column = 1;
        while (column == toInt(source.ipColumn) || column == toInt(source.portColumn)) ++column;
        source.locationColumn = std::to_string(column);
    }
}

SourceEdit::Enabled SourceEdit::enabled() const {
    Enabled e;
    e.columns = columnFormat;
    e.getLocation = columnFormat;
    e.locationColumn = columnFormat && getLocation;
    e.countriesMode = getLocation;
    e.countryList = getLocation && source.countriesMode == "1";
    e.login = source.loginRequired == "1";
    e.defaultPort = defaultPortOn;
    return e;
}

void SourceEdit::clampFields() {
    // Values up to low become lowValue and those above high become high. For the port, "-3" gives
    // 1 and "70000" gives 65535; unreadable text counts as 0 and gives 1.
    auto clamp = [](std::string& field, int low, int lowValue, int high) {
        int v = toInt(field);
        field = std::to_string(v <= low ? lowValue : v > high ? high : v);
    };
    // Without an IP column the port column has no use, so both go back to 0 together.
    if (toInt(source.ipColumn) <= 0) {
        source.ipColumn = "0";
        source.portColumn = "0";
    } else {
        clamp(source.ipColumn, 0, 0, 50);
    }
    clamp(source.portColumn, 0, 0, 50);
    if (getLocation) clamp(source.locationColumn, 0, 1, 50);
    if (defaultPortOn) clamp(source.defaultPort, 0, 1, 65535);
}

SourceEdit::Result SourceEdit::save(FinderSource& out) {
    if (source.loginRequired == "1" && source.password != confirmPassword)
        return Result::WrongConfirmation;
    if (toInt(source.ipColumn) < 1) source.ipColumn = source.portColumn = "0";
    // Selected countries with none ticked would add no proxy at all.
    if (getLocation && source.countriesMode == "1" && tickedCountries.empty())
        return Result::NoCountryTicked;
    std::string countries;
    if (source.countriesMode == "1")
        for (const auto& code : tickedCountries) countries += (countries.empty() ? "" : ",") + code;
    if (countries.size() >= 60) {
        source.countries.clear();
        return Result::TooManyCountries;
    }
    source.countries = countries;
    out = source;
    if (!getLocation) {
        out.locationColumn = "0";
        out.countriesMode = "0";
        out.countries.clear();
    }
    if (!defaultPortOn) out.defaultPort = "0";
    return Result::Saved;
}

}  // namespace orq
