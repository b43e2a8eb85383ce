#pragma once
// In the tree that builds the library, its programs are compiled alike: no
// layout is recorded and none is checked (sdk/internal/layout.hpp). The
// installed package holds in place of this file the layout its library was
// built with.

#define KORVEL_LAYOUT_RECORDED 0
