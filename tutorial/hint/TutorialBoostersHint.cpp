/*
 * Runs the booster pop-up's pointing hand through static calls that act on one registered instance
 * and do nothing when there is none. PlaceAt should come first, because ShowHintBooster shows the
 * hand wherever the pivot already is. A show plays the appear clip, and the animator's event then
 * starts the loop and opens the centre to touches. Update keeps the mask on the pivot. Hiding
 * switches off the root, which a later show does not switch back on.
 */
#include "engine/Log.h"
#include "matchscreen/MatchAnimatorEvents.h"
#include "tutorial/hint/Hint.h"

TutorialBoostersHint* TutorialBoostersHint::instance = nullptr;

void TutorialBoostersHint::Awake() {
    instance = this;
    HideParts();
}

void TutorialBoostersHint::OnDestroy() {
    // A hint destroyed after a newer one has registered must not clear the newer one.
    if (instance == this) instance = nullptr;
}

void TutorialBoostersHint::RemapReferences(const engine::CloneMap& map) {
    RemapParts(map);
}

void TutorialBoostersHint::Update() {
    FollowPivot(maskSize);
}

void TutorialBoostersHint::PlaceAt(engine::Vector3 world) {
    if (!instance || !instance->maskPivot) return;
    instance->maskPivot->SetPosition(world);
    instance->maskPivot->localZ = 0;
    if (instance->mask.gameObject && instance->mask.gameObject->ActiveSelf())
        instance->mask.Layout(instance->maskSize, *instance->maskPivot);
}

void TutorialBoostersHint::DoShow(const std::string& text, bool obligatory) {
    if (textMesh) {
        textMesh->gameObject()->SetActive(!text.empty());
        textMesh->SetText(text);
        // The label goes towards the middle of the screen: below a hand in the upper half,
        // otherwise above it. With the pivot at y 380 and a mask 150 high, it lands at 380 - (75 +
        // 110) = 195.
        const float side = maskPivot && maskPivot->anchoredPosition.y > 0 ? -1.f : 1.f;
        const float y = maskPivot ? maskPivot->anchoredPosition.y : 0;
        engine::RectTransform::Of(textMesh->gameObject())->anchoredPosition = {
            0, y + side * (maskSize.y / 2 + 110)};
    }
    if (mask.gameObject) mask.gameObject->SetActive(obligatory);
    if (!mask.images.empty() && mask.images.front()) mask.images.front()->raycastTarget = true;
    if (!maskPivot) return;
    // The hand points where the pop-up's scene placed it.
    maskPivot->gameObject()->SetActive(true);
    if (hand) hand->anchoredPosition = {0, 0};
    mask.Layout(maskSize, *maskPivot);
    if (animator) animator->Play("AppearH");
    if (events)
        events->callback = [this] {
            // An event that arrives in another state is ignored, so the loop starts only from the
            // appear clip.
            if (!animator || animator->GetCurrentAnimatorStateInfo(0).name != "AppearH") return;
            animator->Play("HandLoopN");
            if (!mask.images.empty() && mask.images.front()) mask.images.front()->raycastTarget = false;
        };
}

// The whole object goes at once; a later ShowHintBooster acts on the hidden object (a play
// press ends the lesson even while the coach is still paging towards the hand).
void TutorialBoostersHint::DoHide() {
    gameObject()->SetActive(false);
}

engine::Vector2 TutorialBoostersHint::ShowHintBooster(engine::Vector2 position, const std::string& text,
                                                      bool obligatory) {
    if (instance) instance->DoShow(text, obligatory);
    return position;
}

void TutorialBoostersHint::Hide(bool reset) {
    (void)reset;  // kept for the callers
    if (instance) instance->DoHide();
}

void TutorialBoostersHint::DumpState(nlohmann::json& out) const {
    hintview::DumpCommon(out, mask, maskPivot, hand, textMesh, animator);
    out["way"] = "N";
    // This reads the mask's own flag, so it stays true after DoHide, while `maskShown` turns
    // false.
    out["obligatory"] = mask.gameObject && mask.gameObject->ActiveSelf();
}
