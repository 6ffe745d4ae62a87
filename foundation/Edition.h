#pragma once

// The build-time edition constant selects title, settings folder and defaults.
// This build knows one edition.
#ifndef EDITION_CODE
#define EDITION_CODE 1
#endif

#define EDITION_VELMORA 1

namespace edition {

#if EDITION_CODE == EDITION_VELMORA
constexpr const char *kProductTitle = "Plenvar Driver";
constexpr const char *kSettingsFolder = "/VELMORA/Plenvar Driver";
constexpr int kLanguageNameCount = 23;
#else
#error "Unknown EDITION_CODE"
#endif

} // namespace edition
