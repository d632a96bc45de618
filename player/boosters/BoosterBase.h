#pragma once

// The six boosters' common interface and the static registry.
//
//   for (BoosterBase* b : Boosters::All()) ...;            // fixed registry order
//   BoosterBase* ovni = Boosters::ByName("Ovni", false);    // exact, case-sensitive
//   int charge = ovni->TilesNeeded();                       // from "BOOSTER_DATA"
//
// The numbers come from the remote "BOOSTER_DATA" model, read through
// Boosters::SetSettingsSource (the remote-config module installs it; without
// one every number is 0). A booster's effect is not part of this library: the
// duel and the match screen register it with Boosters::SetEffect(name, ...),
// and Use runs it.

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class Booster_RCSettings;
class BoosterBase;

class Boosters {
  public:
    enum class Types { Standard = 0, Premium = 1 };
    // Cells (x, y) a booster broke; reported once when its effect has played.
    using Callback = std::function<void(const std::vector<std::pair<int, int>>& tilesBroken)>;
    using UseEffect = std::function<void(BoosterBase& booster, int x, int y, Callback callback)>;
    using ResetEffect = std::function<void(BoosterBase& booster)>;

    // The six boosters, created on first use, in registry order; the same
    // objects on every call.
    static const std::array<BoosterBase*, 6>& All();
    // The first booster with exactly this name, or nullptr; `reset` runs its Reset first.
    static BoosterBase* ByName(const std::string& name, bool reset);
    // Uniform among the boosters whose BotRank is at most maxRank. When none
    // qualifies, the one with the lowest BotRank (registry order breaks ties).
    static BoosterBase* RandomByRank(int maxRank);

    // Where the numbers come from; nullptr (or no source) reads as all zero.
    static void SetSettingsSource(std::function<const Booster_RCSettings*()> source);
    static const Booster_RCSettings& Settings();
    // Effects by booster name.
    static void SetEffect(const std::string& name, UseEffect use, ResetEffect reset = nullptr);
    static void ClearEffects();

    // Whether position `index` is listed in `skipIndex`.
    static bool SkipIndex(int index, const std::vector<int>& skipIndex);
};

class BoosterBase {
  public:
    virtual ~BoosterBase() = default;
    virtual std::string Name() const = 0;
    virtual Boosters::Types Type() const = 0;
    virtual std::string DescriptionKey() const = 0;
    virtual std::string ImageName() const = 0;
    virtual int Price() const { return 0; }
    virtual int TilesNeeded() const = 0;
    virtual bool PickPosition() const = 0;
    virtual int BotRank() const = 0;
    // Plays the registered effect at (x, y) and reports the broken cells. With no
    // effect registered it logs an error and reports no cells, so the caller's
    // action still completes.
    virtual void Use(int x, int y, Boosters::Callback callback);
    // Forgets cached scene objects (the registered reset, if any).
    virtual void Reset();

    // Sound alias of its effect, and its class name (also the name of its object
    // under the match canvas's booster layer).
    virtual std::string SoundAlias() const = 0;
    virtual std::string ClassName() const = 0;
};

class LataDeComida : public BoosterBase {
  public:
    std::string Name() const override { return "Lata de Comida"; }
    Boosters::Types Type() const override { return Boosters::Types::Standard; }
    std::string DescriptionKey() const override { return "<DES_FOOD_CAN>"; }
    std::string ImageName() const override { return "boosterCan"; }
    int TilesNeeded() const override;
    bool PickPosition() const override { return false; }
    int BotRank() const override;
    std::string SoundAlias() const override { return "lata_comida"; }
    std::string ClassName() const override { return "LataDeComida"; }
};

class Aspirador : public BoosterBase {
  public:
    std::string Name() const override { return "Aspirador"; }
    Boosters::Types Type() const override { return Boosters::Types::Standard; }
    std::string DescriptionKey() const override { return "<DES_VACUUM>"; }
    std::string ImageName() const override { return "boosterVacuum"; }
    int TilesNeeded() const override;
    bool PickPosition() const override { return false; }
    int BotRank() const override;
    std::string SoundAlias() const override { return "aspiradora"; }
    std::string ClassName() const override { return "Aspirador"; }
};

class KingDog : public BoosterBase {
  public:
    std::string Name() const override { return "King Dog"; }
    Boosters::Types Type() const override { return Boosters::Types::Premium; }
    std::string DescriptionKey() const override { return "<DES_KING_DOG>"; }
    std::string ImageName() const override { return "boosterDog"; }
    int TilesNeeded() const override;
    bool PickPosition() const override { return true; }
    int BotRank() const override;
    std::string SoundAlias() const override { return "kingdog"; }
    std::string ClassName() const override { return "KingDog"; }
};

class Frisbee : public BoosterBase {
  public:
    std::string Name() const override { return "Frisbee"; }
    Boosters::Types Type() const override { return Boosters::Types::Premium; }
    std::string DescriptionKey() const override { return "<DES_FRESBEE>"; }
    std::string ImageName() const override { return "boosterFresbee"; }
    int TilesNeeded() const override;
    bool PickPosition() const override { return true; }
    int BotRank() const override;
    std::string SoundAlias() const override { return "frisbee"; }
    std::string ClassName() const override { return "Frisbee"; }
};

class Ovni : public BoosterBase {
  public:
    std::string Name() const override { return "Ovni"; }
    Boosters::Types Type() const override { return Boosters::Types::Premium; }
    std::string DescriptionKey() const override { return "<DES_OVNI>"; }
    std::string ImageName() const override { return "boosterOvni"; }
    int TilesNeeded() const override;
    bool PickPosition() const override { return true; }
    int BotRank() const override;
    std::string SoundAlias() const override { return "ovni"; }
    std::string ClassName() const override { return "Ovni"; }
};

class AgujeroNegro : public BoosterBase {
  public:
    std::string Name() const override { return "Agujero Negro"; }
    Boosters::Types Type() const override { return Boosters::Types::Premium; }
    std::string DescriptionKey() const override { return "<DES_BLACK_HOLE>"; }
    std::string ImageName() const override { return "boosterBlackHole"; }
    int TilesNeeded() const override;
    bool PickPosition() const override { return true; }
    int BotRank() const override;
    std::string SoundAlias() const override { return "agujero_negro"; }
    std::string ClassName() const override { return "AgujeroNegro"; }
};
