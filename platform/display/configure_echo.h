#pragma once
// Which configure events only echo a geometry the display asked for. The server reports every
// configuration in order, so the echo of an older request can arrive after a newer request was
// made; followed as a move from outside, it would put the window back to the older size.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kinemo::display {

struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

class __attribute__((visibility("hidden"))) ConfigureEchoes
{
  public:
    // Requests that are never answered (a window manager may fold them) age out.
    static constexpr size_t kMaxPending = 8;

    void requested(const Geometry& g)
    {
        if (m_pending.size() == kMaxPending)
            m_pending.erase(m_pending.begin());
        m_pending.push_back(g);
    }

    // True when the event answers a pending request: it and every older request are done.
    // A real event's position is read when it is handled, not when it was sent, so only its size
    // is compared. Anything else comes from outside and ends what is pending.
    bool is_echo(const Geometry& seen, bool synthetic)
    {
        auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const Geometry& g) {
            return g.width == seen.width && g.height == seen.height &&
                   (!synthetic || (g.x == seen.x && g.y == seen.y));
        });
        if (it == m_pending.end()) {
            m_pending.clear();
            return false;
        }
        m_pending.erase(m_pending.begin(), it + 1);
        return true;
    }

    size_t pending() const { return m_pending.size(); }

  private:
    std::vector<Geometry> m_pending;
};

} // namespace kinemo::display
