// The Host's refinement-progress operations: how the stages of one ChatGPT
// refinement reach the status snapshot.
//
// Called by the thread that holds the Host lock (the completion step, the
// ChatGPT commands); none takes a lock or emits a status itself.
#pragma once

#include "desktop/chatgpt_bridge/refinement_stage.h"
#include "desktop/state/host.h"

#include <string>

namespace desktop {

// A fresh, empty record and the sending sentence.
void start_refinement_progress(Host& host);

// Records one stage; creates the record first when there is none, so the
// first update of a refinement may be any stage.
void apply_refinement_progress(Host& host, RefinementProgressUpdate update);

// Keeps the other stamps and the retry count.
void fail_refinement_progress(Host& host, std::string text, double seconds);

}
