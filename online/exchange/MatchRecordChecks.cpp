/*
 * Judges and trims match records read from the database. Wrong ids and player pairs make the
 * caller refuse the match, while texts, photo addresses and turn times are shortened or replaced
 * so that it can still be played. Nothing is kept between calls.
 */
#include "online/exchange/MatchRecordChecks.h"

#include <cmath>

namespace matchchecks {

bool IsGameId(std::string_view id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool CheckAnnouncedGame(const GameData& game, const std::string& announcedId,
                        const std::string& ownUserId, std::string* why) {
    // The first failing check decides the text, and why may be null.
    auto fail = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (game.id != announcedId) return fail("the match carries another id");
    const std::string& a = game.players[0].UserId();
    const std::string& b = game.players[1].UserId();
    if (a.empty() || b.empty()) return fail("a player has no id");
    if (a == b) return fail("both players carry the same id");
    if (ownUserId.empty() || (a != ownUserId && b != ownUserId))
        return fail("the local player is not in the match");
    if (game.data.player != a && game.data.player != b)
        return fail("\"player\" names neither player");
    return true;
}

float ClampTurnTime(float t, float maxTime) {
    if (std::isnan(t)) return 0;
    if (std::isinf(t)) return t > 0 ? maxTime : 0;
    // maxTime is no upper bound for finite values; they pass unchanged.
    return t;
}

std::string BoundText(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[cut] is the first byte dropped. If it continues a character, the cut moves back to that
    // character's start: "aé" is 61 C3 A9, so a limit of 2 lands on A9, steps back to C3 and
    // leaves "a".
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

std::string SafePhotoUrl(const std::string& url) {
    if (url.size() > kMaxUrlBytes) return {};
    const bool http = url.rfind("http://", 0) == 0 && url.size() > 7;
    const bool https = url.rfind("https://", 0) == 0 && url.size() > 8;
    if (!http && !https) return {};
    // Read as unsigned, because bytes above 0x7F would be negative as signed chars and count as
    // control characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return {};
    return url;
}

void SanitizeOpponent(VelmorUser& user) {
    user.uid = BoundText(user.uid, kMaxIdBytes);
    user.username = BoundText(user.username, kMaxNameBytes);
    user.photoURL = SafePhotoUrl(user.photoURL);
    user.boosterID = BoundText(user.boosterID, kMaxNameBytes);
    user.avatarName = BoundText(user.avatarName, kMaxNameBytes);
    user.countryCode = BoundText(user.countryCode, 8);
    user.facebookID.clear();
}

}  // namespace matchchecks
