#include "tutorial/hint/Hint.h"

#include <algorithm>
#include <cstddef>

#include "engine/Log.h"
#include "engine/Time.h"
#include "match3/bot/Bot.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchAnimatorEvents.h"

using engine::Vector2;
using engine::Vector3;
using Dir = Board::Directions;

Hint* Hint::instance = nullptr;

namespace {

constexpr float kMinWait = 0.2f;
constexpr float kLoopSeconds = 1.5f;  // one play of the hand
constexpr float kHalfCell = 68;       // from the pair's middle to a cell's centre (layout units)
constexpr float kTextGap = 110;       // between the opening's edge and the text's centre

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Where the hand starts for a way, from the middle of the pair (layout units, y up).
Vector2 HandStart(Hint::Ways w) {
    switch (w) {
        case Hint::Ways::LeftToRight: return {-kHalfCell, 0};
        case Hint::Ways::RightToLeft: return {kHalfCell, 0};
        case Hint::Ways::TopToBottom: return {0, kHalfCell};
        case Hint::Ways::BottomToTop: return {0, -kHalfCell};
        default: return {0, 0};
    }
}

}  // namespace

const char* Hint::RotationToAnimation(Rotations r) {
    return r == Rotations::Vertical ? "V" : "H";
}

const char* Hint::WayToAnimation(Ways w) {
    switch (w) {
        case Ways::LeftToRight: return "LR";
        case Ways::RightToLeft: return "RL";
        case Ways::TopToBottom: return "TB";
        case Ways::BottomToTop: return "BT";
        default: return "N";
    }
}

Board::Directions Hint::CounterDirections(Dir d) {
    switch (d) {
        case Dir::Left: return Dir::Right;
        case Dir::Right: return Dir::Left;
        case Dir::Top: return Dir::Bottom;
        case Dir::Bottom: return Dir::Top;
        default: return Dir::None;
    }
}

Board::Directions Hint::WayDirection(Ways w) {
    switch (w) {
        case Ways::LeftToRight: return Dir::Right;
        case Ways::RightToLeft: return Dir::Left;
        case Ways::TopToBottom: return Dir::Bottom;
        case Ways::BottomToTop: return Dir::Top;
        default: return Dir::None;
    }
}

Hint::Hint() = default;
Hint::Hint(const Hint& o)
    : ComponentT(o),
      HintHand(o),
      maskSize(o.maskSize),
      automatic(o.automatic),
      ui_(o.ui_),
      data_(o.data_),
      dataRead_(o.dataRead_) {}
Hint::~Hint() = default;

void Hint::Awake() {
    instance = this;
    HideParts();
}

void Hint::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void Hint::RemapReferences(const engine::CloneMap& map) {
    RemapParts(map);
}

// The remote "HINT" values; a tutorial match waits its own time, chosen by the tutorial step
// now (the third match's script lowers the stored step later). An entry the settings leave
// out waits the ordinary time.
void Hint::ReadData() {
    InGameUIController* ui = ui_.Get();
    GameController* gc = ui ? ui->Controller() : nullptr;
    if (!gc) return;
    data_ = gc->Host().InGameSettings().HINT;
    if (gc->IsTutorialMatch()) {
        const int step = gc->Host().GetCurrency("Tutorial");
        int entry = -1;
        if (step == 0) entry = 0;
        else if (step == 1) entry = 1;
        else if (step == 3) entry = 2;
        if (entry >= 0) {
            const auto& list = data_.WaitTimeTutorial;
            if (static_cast<std::size_t>(entry) < list.size())
                data_.WaitTime = list[static_cast<std::size_t>(entry)];
            else
                engine::LogWarning("Hint: HINT.WaitTimeTutorial has no entry " + std::to_string(entry) +
                                   "; the ordinary wait applies");
        }
    }
    if (!(data_.WaitTime >= kMinWait)) data_.WaitTime = kMinWait;
    dataRead_ = true;
}

void Hint::ArmCallback(std::function<void()> action) {
    if (events) events->callback = std::move(action);
}

void Hint::Update() {
    if (!dataRead_) ReadData();
    FollowPivot(maskSize);
    InGameUIController* ui = ui_.Get();
    GameController* gc = ui ? ui->Controller() : nullptr;
    if (!gc || !automatic || gc->GameState() != GameController::GameStates::Play || gc->PlayerSide() == 1)
        return;
    const float dt = engine::Time::DeltaTime();
    if (ActualTime < data_.WaitTime) {
        ActualTime += dt;
        if (ActualTime >= data_.WaitTime) ShowAutomatic();
        return;
    }
    if (AnimatedTimes <= static_cast<float>(data_.AnimationTimes) * kLoopSeconds) {
        AnimatedTimes += dt;
        return;
    }
    // Played long enough: the hand goes (once per pause; the last Show's callback stays armed).
    if (animator && animator->GetCurrentAnimatorStateInfo(0).name != "Hide") animator->Play("Hide");
    if (!data_.RepeatAnimation) return;
    RepeatActualTime += dt;
    if (RepeatActualTime > data_.WaitBetweenAnimation) {
        RepeatActualTime = 0;
        AnimatedTimes = 0;
        if (FromAutomatic.x >= 0) DoShow(FromAutomatic, ToAutomatic, "", false, false);
    }
}

// The strongest level's plain swap, searched by the hint's own brain on a copy of the match:
// the match's board, its generator and the computer opponent stay as they are.
void Hint::ShowAutomatic() {
    InGameUIController* ui = ui_.Get();
    GameController* gc = ui ? ui->Controller() : nullptr;
    if (!gc) return;
    if (!brain_ || !rng_) DoEnableAutomatic(true);
    const auto snap = gc->MakeSnapshot();
    if (!snap || !snap->board) return;
    ++searches_;
    const BotCandidate c = brain_->GetMoveByPriority(*snap, *rng_, 10, false, false, false);
    if (c.x < 0 || c.y < 0) return;
    Board::Cell from{c.x, c.y};
    Board::Cell to = from + Board::DirectionOffset(c.direction);
    // The hand starts on the tile that completes the match.
    Board probe(*snap->board);
    BotBoardController probeController;
    MatchGenerator probeRng(snap->seed);
    probeController.rng = &probeRng;
    probe.SetController(probeController);
    probe.SetView(nullptr);
    Board::MatchList found;
    probe.IsValid(from.x, from.y, c.direction, found);
    if (found.size() == 1 && probe.CellValue(to) == found.front().value) std::swap(from, to);
    FromAutomatic = from;
    ToAutomatic = to;
    DoShow(from, to, "", false, false);
}

void Hint::DoEnableAutomatic(bool enabled) {
    automatic = enabled;
    if (!enabled) return;
    InGameUIController* ui = ui_.Get();
    GameController* gc = ui ? ui->Controller() : nullptr;
    if (!gc) return;
    brain_ = std::make_unique<BotBrain>(gc->Seed());
    brain_->InitializePriority(gc->Host().BotSettings(), gc->Host().CurrentRank(), false);
    brain_->FailTimesLeft = 0;
    rng_.emplace(gc->Seed());
}

void Hint::DoShow(Board::Cell from, Board::Cell to, const std::string& text, bool obligatory, bool showMask) {
    InGameUIController* ui = ui_.Get();
    if (!ui || !maskPivot) return;
    // 1-2: the text, the way and the rotation.
    if (textMesh) {
        textMesh->gameObject()->SetActive(!text.empty());
        textMesh->SetText(text);
    }
    Ways way;
    if (from.y == to.y) way = from.x < to.x ? Ways::LeftToRight : Ways::RightToLeft;
    else way = from.y < to.y ? Ways::TopToBottom : Ways::BottomToTop;
    const Rotations rotation = from.y != to.y ? Rotations::Vertical : Rotations::Horizontal;
    // 3: the mask; its opening blocks touches until the hand loops.
    if (mask.gameObject) mask.gameObject->SetActive(showMask);
    if (!mask.images.empty() && mask.images.front()) mask.images.front()->raycastTarget = true;
    // 4-6: where the hand goes.
    const float scale = ui->CanvasScale();
    const Vector2 off = HandOffset(scale);
    const Vector3 offset{off.x, off.y, 0};
    const bool boosterCase = from == to;
    Vector3 p;
    if (boosterCase) {
        way = Ways::None;
        engine::GameObject* button = ui->boostersData.leftButton;
        if (!button) {
            engine::LogError("Hint: the match screen has no booster button to point at");
            return;
        }
        p = engine::RectTransform::Of(button)->position() - offset;
        maskSize = {400, 150};
    } else {
        Tile* a = ui->GetTile(from);
        Tile* b = ui->GetTile(to);
        if (!a || !b || !a->rectTransform || !b->rectTransform) {
            engine::LogError("Hint: no tile at (" + std::to_string(from.x) + ", " + std::to_string(from.y) +
                             ") or (" + std::to_string(to.x) + ", " + std::to_string(to.y) + ")");
            return;
        }
        const Vector3 pa = a->rectTransform->position(), pb = b->rectTransform->position();
        p = (pa + pb) * 0.5f;
    }
    from_ = from;
    to_ = to;
    way_ = way;
    obligatory_ = obligatory;
    maskPivot->gameObject()->SetActive(true);
    maskPivot->SetPosition(p + offset);
    maskPivot->localZ = 0;
    if (hand) hand->anchoredPosition = HandStart(way);
    // The text sits clear of the opening, on the side with more room.
    if (textMesh) {
        const float side = maskPivot->anchoredPosition.y > 0 ? -1.f : 1.f;
        engine::RectTransform::Of(textMesh->gameObject())->anchoredPosition = {
            0, maskPivot->anchoredPosition.y + side * (maskSize.y / 2 + kTextGap)};
    }
    // 7: the layout once.
    mask.Layout(maskSize, *maskPivot);
    // 8: appear, then loop (only an appearing hand starts the loop; the hiding one stays hidden).
    const std::string loop = std::string("HandLoop") + WayToAnimation(way);
    if (animator) animator->Play(std::string("Appear") + RotationToAnimation(rotation));
    ArmCallback([this, loop] {
        if (!animator || !StartsWith(animator->GetCurrentAnimatorStateInfo(0).name, "Appear")) return;
        animator->Play(loop);
        if (!mask.images.empty() && mask.images.front()) mask.images.front()->raycastTarget = false;
    });
    // 9: the only swipes the tutorial then permits.
    if (obligatory && !boosterCase) {
        const Dir d = WayDirection(way);
        InGameUIController::AddTutorialPermitMove(from.x, from.y, d);
        InGameUIController::AddTutorialPermitMove(to.x, to.y, CounterDirections(d));
    }
}

void Hint::DoHide() {
    ActualTime = 0;
    AnimatedTimes = 0;
    RepeatActualTime = 0;
    if (animator) animator->Play("Hide");
    ArmCallback([this] {
        if (mask.gameObject) mask.gameObject->SetActive(false);
        if (maskPivot) maskPivot->gameObject()->SetActive(false);
        if (textMesh) textMesh->gameObject()->SetActive(false);
    });
}

void Hint::Show(Board::Cell from, Board::Cell to, const std::string& text, bool obligatory, bool mask) {
    if (instance) instance->DoShow(from, to, text, obligatory, mask);
}

void Hint::Hide(bool reset) {
    (void)reset;  // kept for the callers; the timers always restart
    if (instance) instance->DoHide();
}

void Hint::EnableAutomatic(bool enabled) {
    if (instance) instance->DoEnableAutomatic(enabled);
}

void Hint::DumpState(nlohmann::json& out) const {
    hintview::DumpCommon(out, mask, maskPivot, hand, textMesh, animator);
    out["from"] = {from_.x, from_.y};
    out["to"] = {to_.x, to_.y};
    out["way"] = WayToAnimation(way_);
    out["obligatory"] = obligatory_;
    out["automatic"] = automatic;
    out["waitTime"] = data_.WaitTime;
    out["idle"] = ActualTime;
    out["played"] = AnimatedTimes;
    out["searches"] = searches_;
}
