#pragma once
// The module types of the Nord Modular, by the number a patch stores for them:
// the name each goes by and how many grid rows a module of it takes. A module
// is one column wide.

#include <span>
#include <string_view>

namespace kestrum {

struct ModuleType {
    int number;
    std::string_view name;
    int height; // in grid rows
};

// The rows given to a module whose type the table does not hold: the smallest
// height of any type, so that such a module covers none of its neighbours.
inline constexpr int kUnknownModuleHeight = 2;

// The type of that number; none for a number the table does not hold.
const ModuleType* FindModuleType(int number);

// Every type, by ascending number.
std::span<const ModuleType> ModuleTypes();

} // namespace kestrum
