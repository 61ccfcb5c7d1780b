#pragma once
// The desktop's drag-and-drop protocol (XDND, versions 3 to 5) as its client messages carry it:
// five 32-bit items each, read here without the connection so that whatever another program
// sends is checked in one place.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kinemo::display::xdnd {

constexpr int kVersion = 5;
constexpr int kOldestVersion = 3;
// The most types a drag may offer that are looked at.
constexpr size_t kMaxTypes = 64;

// XdndEnter: the source window, its version, whether the types are in its XdndTypeList
// property, and the up to three types the message names (nonzero atoms).
struct Enter
{
    unsigned long source = 0;
    int version = 0;
    bool typeList = false;
    std::vector<unsigned long> types;
};
// False for no source or a version older than 3; a newer one speaks ours.
bool read_enter(const long data[5], Enter* out);

// XdndPosition: the pointer in root coordinates, the time to convert the data with, the action
// the source asks for.
struct Position
{
    unsigned long source = 0;
    int x = 0;
    int y = 0;
    unsigned long time = 0;
    unsigned long action = 0;
};
bool read_position(const long data[5], Position* out);

// XdndDrop: the source and the time to convert the data with.
bool read_drop(const long data[5], unsigned long* source, unsigned long* time);

// XdndStatus, as a target answers a source: whether it accepts and the action it would do.
struct Answer
{
    unsigned long target = 0;
    bool accept = false;
    unsigned long action = 0;
};
bool read_status(const long data[5], Answer* out);

// The items of an XdndTypeList property as Xlib hands 32-bit items: the nonzero atoms, at most
// kMaxTypes of them.
std::vector<unsigned long> read_type_list(const long* items, size_t count);

// The five items of the target's answers.
void write_status(long data[5], unsigned long target, bool accept, unsigned long action);
void write_finished(long data[5], unsigned long target, bool accepted, unsigned long action);

} // namespace kinemo::display::xdnd
