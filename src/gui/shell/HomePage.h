#pragma once
// The maker's home page, opened by the tray menu's "HOME PAGE" and by the about page's link.

namespace orq::gui {

inline constexpr const char* kHomePageUrl = "https://www.orvandelquistram.com/";

// Opens the home page in the desktop's browser.
void openHomePage();

}  // namespace orq::gui
