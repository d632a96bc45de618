/*
 * Answers the match screen's requests for sounds, texts, photos and arena pictures. A request goes
 * to its installed hook first; without one, sounds and texts try the game's own service and then a
 * built-in source, a photo is null and the arena is a fixed name. Hooks and sound log are static,
 * so they outlast a match until Reset clears them.
 */
#include "matchscreen/MatchServices.h"

#include <map>

#include "engine/Time.h"
#include "engine/gfx/Audio.h"
#include "ui/localization/Localization.h"
#include "ui/sound/SoundSystem.h"

namespace {

const std::map<std::string, std::string>& BuiltInTexts() {
    static const std::map<std::string, std::string> texts{
        {"<ROUND>", "Round"},
        {"<FINAL_ROUND>", "Final round"},
        {"<YOUR_TURN>", "Your turn"},
        {"<OPPONENT_TURN>", "Opponent's turn"},
        {"<NOT_YOUR_TURN>", "Not your turn!"},
        {"<SHUFFLE_TIME>", "Shuffle!"},
        {"<NO_MOVES>", "No moves left"},
        {"<ACTIVATE>", "Activate"},
        {"<EXTRA_MOVE>", "Extra move!"},
        {"<PICK_TILE>", "Pick a tile"},
        {"<OBJETIVE>", "Goal"},
        {"<MOVES>", "Moves"},
        {"<LEVEL>", "Level"},
        {"<TUTORIAL>", "Tutorial"},
        {"<WIN>", "You win!"},
        {"<LOSE>", "You lose"},
        {"<DRAW>", "Draw"},
        {"<YOU>", "You"},
        {"<RIVAL>", "Rival"},
    };
    return texts;
}

}  // namespace

std::vector<MatchServices::Played>& MatchServices::SoundLog() {
    static std::vector<Played> log;
    return log;
}

void MatchServices::Reset() {
    soundPlayer = nullptr;
    translator = nullptr;
    photoFor = nullptr;
    arenaBackground = nullptr;
    SoundLog().clear();
}

void MatchServices::PlaySound(const std::string& alias) {
    // Logged before a player is chosen, so the log also holds sounds for which no clip is found.
    SoundLog().push_back({alias, engine::Time::SinceStart()});
    if (soundPlayer) {
        soundPlayer(alias);
        return;
    }
    if (SoundSystem* sounds = SoundSystem::i()) {
        sounds->PlayClipAlias(alias);
        return;
    }
    auto clip = engine::SoundBank::Get().Clip(alias);
    if (!clip) return;
    // One-shot sounds share a small ring of channels above the music's.
    static int next = 0;
    // next runs from 0 to 15, so sounds use channels 40 to 55 and the seventeenth is back on 40.
    engine::Audio::Get().Channel(40 + next).PlayOneShot(clip);
    next = (next + 1) % 16;
}

std::string MatchServices::Translate(const std::string& key) {
    if (translator) return translator(key);
    if (Localization::Initilized) return Localization::Translate(key);
    auto it = BuiltInTexts().find(key);
    return it == BuiltInTexts().end() ? key : it->second;
}

// Both strings are taken by value, so the coroutine owns them while it is suspended and the
// caller's may go away.
engine::Task<engine::SpritePtr> MatchServices::PhotoFor(std::string userId, std::string url) {
    if (!photoFor) co_return nullptr;
    co_return co_await photoFor(userId, url);
}

std::string MatchServices::ArenaBackground(int rankIndex) {
    return arenaBackground ? arenaBackground(rankIndex) : std::string("Background_Arena");
}

MatchAnalytics& MatchAnalytics::Get() {
    static MatchAnalytics a;
    return a;
}
