// The bar item base: caption, glyph, hint, visibility, actions and the click;
// the item's action link; the liveness tokens of the library's objects.

#include "bars/Qbbar_p.h"

#include <algorithm>
#include <unordered_map>

// ---------------------------------------------------------------------------
// Liveness tokens

namespace {

struct Lives {
    std::unordered_map<const void*, uint64_t> serials;
    uint64_t next = 1;
};

Lives& TheLives() {
    static Lives lives;
    return lives;
}

} // namespace

void qbLifeBegin(const void* object) {
    Lives& lives = TheLives();
    lives.serials[object] = lives.next++;
}

void qbLifeEnd(const void* object) {
    TheLives().serials.erase(object);
}

TqbLifeToken::TqbLifeToken(const void* object) : FObject(object) {
    const Lives& lives = TheLives();
    const auto it = lives.serials.find(object);
    FSerial = it != lives.serials.end() ? it->second : 0;
}

bool TqbLifeToken::Alive() const {
    if (FSerial == 0) {
        return false;
    }
    const Lives& lives = TheLives();
    const auto it = lives.serials.find(FObject);
    return it != lives.serials.end() && it->second == FSerial;
}
