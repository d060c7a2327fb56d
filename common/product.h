// Names the two programs share with the product and with each other.
#pragma once

// The product's name, written once; the literals below are built from it at compile time.
#define ZELQUOR_PRODUCT_NAME u"Zelquor"

// The updater derives its process tag, its data folder and its prompt's caption from it.
inline constexpr char16_t kProductName[] = ZELQUOR_PRODUCT_NAME;

// The registry key both programs name at start-up: the product, a comma, a blank and the maker's
// company notice. Nothing is stored under it.
inline constexpr char16_t kRegistryKey[] = ZELQUOR_PRODUCT_NAME u", Pelmarin Corporation";
