/*
 * Builds the scrolling list of ranks and places it so that the player's own rank stands near the
 * bottom of the view. On opening, InitializeRanks takes a row from one of two pools for each rank,
 * fills it, puts the spacers back at the ends, rebuilds the layout and only then sets the
 * position. Closing clears both pools, so the next opening fills the list from the start.
 * Scrolling inertia and the close button are on only between the entry and exit animations.
 */
#include "progression/ranks/RanksPopUp.h"

#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "player/profile/Profile.h"
#include "progression/ranks/RankTexts.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

// ------------------------------------------------------------------ rows

RankUI::RankUI(const RankUI& o)
    : ComponentT(o),
      levelText(o.levelText),
      backgroundImage(o.backgroundImage),
      avatarImage(o.avatarImage),
      unlockedPointsGO(o.unlockedPointsGO),
      lockedPointsGO(o.lockedPointsGO),
      unlockedPoints(o.unlockedPoints),
      lockedPoints(o.lockedPoints) {}

void RankUI::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(levelText);
    map.RemapField(backgroundImage);
    map.RemapField(avatarImage);
    map.RemapField(unlockedPointsGO);
    map.RemapField(lockedPointsGO);
    map.RemapField(unlockedPoints);
    map.RemapField(lockedPoints);
}

// Each row taken goes to the top of the column. As InitializeRanks asks for ranks in rising order,
// rank 1 ends up lowest and the highest rank on top.
void RankUI::GetPoolObject() {
    engine::RectTransform::Of(gameObject())->localScale = {1, 1, 1};
    gameObject()->SetActive(true);
    gameObject()->SetAsFirstSibling();
}

void RankUI::ReleasePoolObject() { gameObject()->SetActive(false); }

// `level` counts from 1, while arena pictures and table entries count from 0. Level 2 thus shows
// arena 1 and the points of entry 1.
void RankUI::Initialize(int level, bool unlock, bool playerInLevel) {
    level_ = level;
    SetBackgroundImage(level - 1);
    SetLevelText(level);
    SetRankUnlock(unlock, playerInLevel, ranks::TableEntry(level - 1));
}

void RankUI::SetBackgroundImage(int index) {
    Match3Manager* m = Match3Manager::i();
    if (engine::Image* i = backgroundImage.Get(); i && m)
        if (auto s = m->GetArenaBackground(index)) i->sprite = s;
}

void RankUI::SetLevelText(int level) {
    if (engine::Label* l = levelText.Get()) l->SetText(ranks::ArenaTitle(level));
}

// Sets each object's visibility both ways, since a pooled row may still carry the state of another
// rank. A threshold of 0 hides both point badges; with 100, a reached rank shows "100+" in the
// unlocked badge and any other rank in the locked one. The avatar appears only on the player's own
// rank.
void RankUI::SetRankUnlock(bool unlock, bool playerInLevel, int points) {
    unlock_ = unlock;
    if (engine::Image* a = avatarImage.Get()) a->gameObject()->SetActive(unlock && playerInLevel);
    if (engine::GameObject* g = unlockedPointsGO.Get()) g->SetActive(unlock && points != 0);
    if (engine::GameObject* g = lockedPointsGO.Get()) g->SetActive(!unlock && points != 0);
    const std::string text = std::to_string(points) + "+";
    if (unlock) {
        SetAvatarImage();
        if (engine::Label* l = unlockedPoints.Get()) l->SetText(text);
    } else if (engine::Label* l = lockedPoints.Get()) {
        l->SetText(text);
    }
}

void RankUI::SetAvatarImage() {
    Match3Manager* m = Match3Manager::i();
    if (engine::Image* a = avatarImage.Get(); a && m)
        if (auto s = m->GetAvatarImage(ranks::AvatarName())) a->sprite = s;
}

void RankUI::DumpState(nlohmann::json& out) const {
    out["level"] = level_;
    out["inUse"] = InUse;
    out["unlock"] = unlock_;
    out["title"] = levelText ? levelText->text() : std::string();
    out["avatar"] = avatarImage && avatarImage->gameObject()->ActiveSelf();
    out["unlockedPoints"] = unlockedPointsGO && unlockedPointsGO->ActiveSelf() && unlockedPoints
                                ? unlockedPoints->text()
                                : std::string();
    out["lockedPoints"] =
        lockedPointsGO && lockedPointsGO->ActiveSelf() && lockedPoints ? lockedPoints->text() : std::string();
}

RankWithUnlockUI::RankWithUnlockUI(const RankWithUnlockUI& o)
    : ComponentT(o), unlockImage(o.unlockImage), unlockTitle(o.unlockTitle), unlockDescription(o.unlockDescription) {}

void RankWithUnlockUI::RemapReferences(const engine::CloneMap& map) {
    // The base call handles the seven references every row has; without it a cloned unlock row
    // would keep those of its source.
    RankUI::RemapReferences(map);
    map.RemapField(unlockImage);
    map.RemapField(unlockTitle);
    map.RemapField(unlockDescription);
}

// Takes the unlock data as a fourth argument, so this is an overload beside the base method and
// not an override. It must be called through the derived type, as InitializeRanks does.
void RankWithUnlockUI::Initialize(int level, bool unlock, bool playerInLevel, const UnlockData& unlockData) {
    RankUI::Initialize(level, unlock, playerInLevel);
    SetUnlockData(unlockData);
}

void RankWithUnlockUI::SetUnlockData(const UnlockData& data) {
    if (engine::Image* i = unlockImage.Get()) i->sprite = data.image;
    if (engine::Label* l = unlockTitle.Get()) l->SetText(data.name.GetString());
    if (engine::Label* l = unlockDescription.Get()) l->SetText(data.description.GetString());
}

void RankWithUnlockUI::DumpState(nlohmann::json& out) const {
    RankUI::DumpState(out);
    out["unlockTitle"] = unlockTitle ? unlockTitle->text() : std::string();
}

// ------------------------------------------------------------------ pop-up

RanksPopUp::RanksPopUp(const RanksPopUp& o)
    : ComponentT(o),
      rankTemplate(o.rankTemplate),
      rankUnlockTemplate(o.rankUnlockTemplate),
      ranksContent(o.ranksContent),
      animator(o.animator),
      closeBtn(o.closeBtn),
      scrollRect(o.scrollRect),
      emptySpaces{o.emptySpaces[0], o.emptySpaces[1]} {}

void RanksPopUp::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(rankTemplate);
    map.RemapField(rankUnlockTemplate);
    map.RemapField(ranksContent);
    map.RemapField(animator);
    map.RemapField(closeBtn);
    map.RemapField(scrollRect);
    map.RemapField(emptySpaces[0]);
    map.RemapField(emptySpaces[1]);
}

// The pools need both the content and their row template, and the null tests keep a pool that
// already exists.
void RanksPopUp::Awake() {
    engine::GameObject* content = ranksContent ? ranksContent->gameObject() : nullptr;
    if (content && rankTemplate && !ranksUIPool)
        ranksUIPool = std::make_unique<Pool<RankUI>>(rankTemplate.Get(), content, kPlainRows);
    if (content && rankUnlockTemplate && !ranksUnlockUIPool)
        ranksUnlockUIPool = std::make_unique<Pool<RankWithUnlockUI>>(rankUnlockTemplate.Get(), content, kUnlockRows);
    if (TButton* b = closeBtn.Get()) b->OnClickDown_zero.Add([this] { ClosePopUp(); });
}

// Unlike the rank-up pop-up, this one passes the flag on to its close button, so the button is off
// during both animations.
void RanksPopUp::Interactable(bool value) {
    interactable_ = value;
    if (TButton* b = closeBtn.Get()) b->Interactable(value);
}

void RanksPopUp::InitializePopUp() {
    closing_ = false;
    Interactable(false);
    InitializeRanks();
    engine::Weak<RanksPopUp> self(this);
    auto opened = [self] {
        if (RanksPopUp* p = self.Get()) {
            // A close during the entry animation wins: the late callback must not turn the button
            // and inertia on again.
            if (p->closing_) return;
            p->Interactable(true);
            if (engine::ScrollRect* s = p->scrollRect.Get()) s->inertia = true;
        }
    };
    if (Template_Animation_UIPanel* a = animator.Get())
        a->StartEnterAnimation(opened);
    else
        opened();
}

void RanksPopUp::InitializeRanks() {
    Profile* profile = ranks::CurrentProfile();
    const int p = profile ? profile->CurrentRank() : 1;
    Match3Manager* m = Match3Manager::i();
    // The table's last entry gets no row: five entries make ranks 1 to 4. An empty table gives -1
    // and the loop is skipped.
    const int count = static_cast<int>(ranks::RankTable().size()) - 1;
    // Sums the heights of the rows below the player's. At rank 3, with a plain row for rank 1 and
    // an unlock row for rank 2, it is 210 + 330 = 540.
    float position = 0;
    for (int r = 1; r <= count; ++r) {
        std::optional<UnlockData> u = m ? m->GetUnlockData(r) : std::nullopt;
        RankUI* row = nullptr;
        if (u && ranksUnlockUIPool) {
            RankWithUnlockUI* w = ranksUnlockUIPool->GetPoolObject();
            if (w) w->Initialize(r, p >= r, p == r, *u);
            // Kept as the base type so that the height sum below treats both kinds alike; it stays
            // null when the pool gave no row.
            row = w;
        } else if (ranksUIPool) {
            row = ranksUIPool->GetPoolObject();
            if (row) row->Initialize(r, p >= r, p == r);
        }
        if (row && r < p) position += engine::RectTransform::Of(row->gameObject())->GetHeight();
    }
    // Has to follow the loop, because each new row was put first and so pushed the top spacer
    // down. The rebuild then works on the final order, and the position is set last, on a content
    // of its final height.
    SetEmptySpaces();
    if (engine::RectTransform* c = ranksContent.Get()) engine::LayoutRebuilder::ForceRebuildLayoutImmediate(c);
    SetContentPosition(position);
}

void RanksPopUp::SetEmptySpaces() {
    if (engine::RectTransform* top = emptySpaces[0].Get()) top->gameObject()->SetAsFirstSibling();
    if (engine::RectTransform* bottom = emptySpaces[1].Get()) bottom->gameObject()->SetAsLastSibling();
}

// Moves the content down by the height of the rows below the player's, which brings that row to
// the place BottomSpace is made for. StopMovement comes first, so speed left from an earlier drag
// cannot carry the list away.
void RanksPopUp::SetContentPosition(float contentPosition) {
    contentPosition_ = contentPosition;
    if (engine::ScrollRect* s = scrollRect.Get()) s->StopMovement();
    if (engine::RectTransform* c = ranksContent.Get()) c->anchoredPosition = {0, -(OFFSET + contentPosition)};
}

// The first call wins; later ones return at once, so the close action runs once per opening. The
// rows go back to their pools before the exit animation starts.
void RanksPopUp::ClosePopUp() {
    if (closing_) return;
    closing_ = true;
    Interactable(false);
    if (engine::ScrollRect* s = scrollRect.Get()) s->inertia = false;
    if (ranksUIPool) ranksUIPool->ClearPool();
    if (ranksUnlockUIPool) ranksUnlockUIPool->ClearPool();
    engine::Weak<RanksPopUp> self(this);
    auto closed = [self] {
        // Runs after the exit animation and outside the test of `self`, so the close action is
        // called even if the pop-up has been destroyed meanwhile.
        if (DoOnClose) DoOnClose();
        if (RanksPopUp* p = self.Get()) p->gameObject()->SetActive(false);
    };
    if (Template_Animation_UIPanel* a = animator.Get())
        a->StartExitAnimation(closed);
    else
        closed();
}

void RanksPopUp::DumpState(nlohmann::json& out) const {
    out["interactable"] = interactable_;
    out["closing"] = closing_;
    out["contentPosition"] = contentPosition_;
    out["contentY"] = ranksContent ? ranksContent->anchoredPosition.y : 0.0f;
    out["plainRows"] = PlainRows();
    out["unlockRows"] = UnlockRows();
    // The rows shown, top to bottom.
    nlohmann::json shown = nlohmann::json::array();
    // Inactive children are left out, and so are the spacers, which carry no RankUI.
    if (engine::RectTransform* c = ranksContent.Get())
        for (engine::GameObject* child : c->gameObject()->Children())
            if (child->ActiveSelf())
                if (const RankUI* row = child->GetComponent<RankUI>()) shown.push_back(row->Level());
    out["rows"] = shown;
}
