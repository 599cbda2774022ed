#pragma once
// The options panel: which fields it edits, what each accepts, and the
// resolved description the page renders (rows, current values, the about lines).
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "calc/options.h"

namespace aq {

// Settings the about section shows; the lead fills in the real values.
struct AboutSettings {
    std::string serviceUrl;    // the service's base address
    std::string groupNumber;   // the users' discussion group
    std::string groupLink;     // where joining the group starts
    std::string recordNumber;  // the site's public registration number
};

AboutSettings defaultAboutSettings(const std::string& serviceUrl);

// The number boxes' range.
inline constexpr int kNumberBoxMin = 0;
inline constexpr int kNumberBoxMax = 9;

// A typed number box text, read when the field loses the focus: a number is
// rounded to a whole one and clamped into the range; anything else keeps `current`.
int numberBoxValue(std::string_view typed, int current);

// Applies what the user did to one field of the panel. `value` is the typed
// text, the chosen item or the check box state; a number box also takes a
// step of +1 or -1 through stepNumberBox. Throws std::invalid_argument for a
// field the panel does not edit or a value it cannot take.
void applyPanelValue(Options& options, std::string_view key, const nlohmann::json& value);
void stepNumberBox(Options& options, std::string_view key, int delta);

// The panel as the page shows it; the window-size row only inside the desktop host.
nlohmann::json optionsPanelView(const Options& options, const AboutSettings& about, bool desktopHost);

// The base address as the about line shows it: without its scheme.
std::string displayAddress(std::string_view url);

}  // namespace aq
