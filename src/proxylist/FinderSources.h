#pragma once
// The proxy finder's sources: the thirteen parallel lists kept in the settings, the list
// commands of the finder page, the ";; " export and import file, and the editor's rules.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/Records.h"

namespace orq {

inline constexpr int kSourceFieldCount = 13;
// The thirteen stored texts, in field order, each a list of values each followed by ";".
using SourceTexts = std::array<std::string, kSourceFieldCount>;

std::string& sourceField(FinderSource& source, int field);
const std::string& sourceField(const FinderSource& source, int field);

struct SourceImport {
    size_t added = 0;
    bool wrongFormat =
        false;  // a line without ";; ": "MAKE SURE IT'S A FILE WITH PROXY SITES URLS"
};

class FinderSources {
public:
    // Rebuilds the sources from the stored texts: the URL list fixes their number, every
    // other list is cut or padded. The defaults for the next ADD come from the last stored
    // values.
    void load(const SourceTexts& stored);
    SourceTexts save() const;
    // True once a command changed the list since load(): only then are the stored texts
    // rebuilt. Until then they stay exactly as loaded (defaults, unequal list lengths and
    // all), so a run that changes nothing rewrites nothing.
    bool changed() const { return m_changed; }

    const std::vector<FinderSource>& sources() const { return m_sources; }
    size_t size() const { return m_sources.size(); }
    // The row to select after the next fill; -1 for none.
    int currentIndex() const { return m_current; }
    // The fill rule: an index at or beyond the end becomes the last position (-1 when empty).
    void fixCurrentIndex();

    // The preset of the editor for ADD: IP:PORT format, in use, the defaults for the next ADD.
    FinderSource addProposal() const;
    // Editor "SAVE" after ADD / MODIFY: the values also become the defaults for the next ADD.
    void add(const FinderSource& saved);
    void modify(size_t index, const FinderSource& saved);
    // DUPLICATE and REMOVE over the selected rows (positions, any order).
    void duplicate(std::vector<size_t> selected);
    void remove(std::vector<size_t> selected);
    // "+" / "-" and a row's check box.
    void setAllInUse(bool use);
    void setInUse(size_t index, bool use);
    // The sources whose use field is "1", in order (what an update reads).
    std::vector<FinderSource> inUse() const;

    // EXPORT: one line per selected source in row order, thirteen fields each followed by
    // ";; "; the password is written empty.
    std::string exportText(std::vector<size_t> selected) const;
    // IMPORT: appends each line's source unless an equal one exists.
    SourceImport importText(std::string_view text);

private:
    void takeDefaults(const FinderSource& source);

    std::vector<FinderSource> m_sources;
    int m_current = -1;
    FinderSource m_defaults;  // url, countries mode, scope, login required, method, port
    bool m_changed = false;
};

// The source editor dialog without its widgets.
struct SourceEdit {
    FinderSource source;  // the fields as the dialog shows them
    bool columnFormat = false;
    bool getLocation = false;
    bool defaultPortOn = true;
    std::string confirmPassword;
    std::vector<std::string> tickedCountries;  // two-letter codes in table order

    // Opening the editor on a source (ADD's proposal or the source to modify).
    static SourceEdit open(const FinderSource& source);
    // The rules run after a click: switching to column format proposes columns 1, 2, 4;
    // IP:PORT format clears the columns and the location choice; no location clears the
    // location column and sets the countries choice to all countries (no proxy could be of a
    // selected one), and turning it on again gives the first column that is neither the IP
    // nor the port column (0 would save a source that takes no locations although the box is
    // ticked).
    void setColumnFormat(bool columns);
    void setGetLocation(bool on);
    // Field clamps on losing the focus.
    void clampFields();

    // Which controls the rules leave enabled.
    struct Enabled {
        bool columns = false;         // IP and port column edits
        bool getLocation = false;     // "GET PROXY LOCATION"
        bool locationColumn = false;  // its edit and spin
        bool countriesMode = false;   // both countries radios
        bool countryList = false;
        bool login = false;        // the hidden login controls
        bool defaultPort = false;  // its edit and spin
    };
    Enabled enabled() const;

    enum class Result { Saved, WrongConfirmation, TooManyCountries, NoCountryTicked };
    // "SAVE": checks the confirmation password, that selected countries has one ticked, and
    // the 20-countries limit; on Saved, `out` holds the source to store. TooManyCountries
    // empties the countries and keeps the dialog open.
    Result save(FinderSource& out);
};

// The save dialog's name for a source list: ".txt" added when the text filter (0) is chosen
// and the name does not end in it (any case).
std::string sourceFileName(const std::string& name, int filterIndex);

inline constexpr const char* kWrongConfirmationText =
    "THE CONFIRMATION PASSWORD IS WRONG. PLEASE TRY AGAIN.";
inline constexpr const char* kNoCountryTickedText =
    "PLEASE TICK AT LEAST ONE COUNTRY, OR CHOOSE ADD ALL PROXIES.";
inline constexpr const char* kTooManyCountriesText =
    "UNFORTUNATELY IT IS NOT POSSIBLE TO SELECT MORE THAN 20 COUNTRIES AT ONCE.";

}  // namespace orq
