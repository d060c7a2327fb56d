// Names the two programs share with the product and with each other.
#pragma once

// The product's name; the updater derives its process tag, its data folder and its prompt's
// caption from it, and both programs name their registry key after it.
inline constexpr char16_t kProductName[] = u"Zelquor";

// The maker's company notice, part of the registry key name.
inline constexpr char16_t kCompanyNotice[] = u"Pelmarin Corporation";

#include <string>

// The registry key both programs name at start-up; nothing is stored under it.
inline std::u16string RegistryKeyName() {
  return std::u16string(kProductName) + u", " + kCompanyNotice;
}
