#pragma once

// What the match screen uses of other subsystems, each behind a hook with a
// working fallback so a match runs before those subsystems are wired:
// sounds, translated texts, analytics, photos and the arena background.
//
//   MatchServices::PlaySound("swap_tile");
//   std::string t = MatchServices::Translate("<YOUR_TURN>");
//   MatchAnalytics::Get().SetSink(std::make_shared<RecordingAnalyticsSink>());

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Task.h"
#include "engine/gfx/Texture.h"

class MatchServices {
  public:
    // Plays a sound alias; by default through the sound system, and without it the
    // engine's synthesised clip of that name. Every play is kept in the sound log
    // (alias, game time).
    static inline std::function<void(const std::string&)> soundPlayer;
    // Translates a key ("<ROUND>"); by default through the localization service,
    // and before it is up from built-in English texts (the key when it has none).
    static inline std::function<std::string(const std::string&)> translator;
    // The photo of (user id, photo address), answered on the main thread: the photo
    // service's cached or downloaded picture; none without the service.
    static inline std::function<engine::Task<engine::SpritePtr>(const std::string&, const std::string&)>
        photoFor;
    // The arena background sprite name of a rank index (rank - 1); "Background_Arena" without
    // the match module's arenas.
    static inline std::function<std::string(int)> arenaBackground;

    static void PlaySound(const std::string& alias);
    static std::string Translate(const std::string& key);
    static engine::Task<engine::SpritePtr> PhotoFor(std::string userId, std::string url);
    static std::string ArenaBackground(int rankIndex);

    struct Played {
        std::string alias;
        double time;  // game seconds since start
    };
    static std::vector<Played>& SoundLog();
    static void Reset();
};

// The analytics calls of the match screen; the accounts and analytics
// subsystem installs the real sink.
class IAnalyticsSink {
  public:
    virtual ~IAnalyticsSink() = default;
    virtual void Screen(const std::string& name) = 0;
    virtual void Booster(const std::string& name, int side) = 0;
    virtual void RunOutOfTime(const std::string& id) = 0;
    virtual void Event(const std::string& id) = 0;  // FireJustExtraAnalityc
};

class RecordingAnalyticsSink : public IAnalyticsSink {
  public:
    void Screen(const std::string& name) override { calls.push_back("screen:" + name); }
    void Booster(const std::string& name, int side) override {
        calls.push_back("booster:" + name + ":" + std::to_string(side));
    }
    void RunOutOfTime(const std::string& id) override { calls.push_back("timeout:" + id); }
    void Event(const std::string& id) override { calls.push_back("event:" + id); }
    std::vector<std::string> calls;
};

class MatchAnalytics {
  public:
    static MatchAnalytics& Get();
    void SetSink(std::shared_ptr<IAnalyticsSink> sink) { sink_ = std::move(sink); }
    IAnalyticsSink* Sink() const { return sink_.get(); }
    void FireJustExtraAnalityc(const std::string& id) {
        if (sink_) sink_->Event(id);
    }
    void Screen(const std::string& name) {
        if (sink_) sink_->Screen(name);
    }

  private:
    std::shared_ptr<IAnalyticsSink> sink_;
};
