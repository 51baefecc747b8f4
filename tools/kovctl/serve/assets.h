// The page's files, compiled into the program (panel_assets.cpp is made
// from the assets/ folder at build time), so the panel needs no files and
// no network at run time.
#pragma once

#include <span>
#include <string_view>

namespace kovctl::serve {

struct Asset {
    std::string_view path; // "/index.html"
    std::string_view contentType;
    std::string_view data;
};

// Every asset (panel_assets.cpp).
std::span<const Asset> PanelAssets();
// The asset at path ("/" is "/index.html"), or null.
const Asset *FindAsset(std::string_view path);

} // namespace kovctl::serve
