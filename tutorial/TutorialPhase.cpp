/*
 * Sends a phase's analytics id unless it is still "NONE".
 */
#include "tutorial/TutorialPhase.h"

#include "matchscreen/MatchServices.h"

void TutorialPhase::Execute() {
    if (analytic != NO_ANALYTIC) MatchAnalytics::Get().FireJustExtraAnalityc(analytic);
}
