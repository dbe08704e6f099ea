// An active area crossed by a walk: its name and whether it was entered (else left).
#pragma once
#include <string>

struct Area {
    std::string name;
    bool enter = false;
};
