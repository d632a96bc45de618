/*
 * Runs queued commands one at a time through a single coroutine that works on shared state. Adding
 * a command starts that runner, or leaves the command to the one already active. The runner holds
 * its own reference to the state, so it can outlive the queue object.
 */
#include "framework/CommandQueue.h"

#include <exception>
#include <string>

#include "framework/Trace.h"

CommandQueue::CommandQueue() : state_(std::make_shared<State>()) {}

CommandQueue::CommandQueue(const std::vector<Command>& checks) : CommandQueue() {
    for (const Command& c : checks) state_->commandsQueue.push_back(c);
    RunNextCommand();
}

void CommandQueue::AddCommand(Command commandToEnqueue) {
    state_->commandsQueue.push_back(std::move(commandToEnqueue));
    RunNextCommand();
}

engine::Task<void> CommandQueue::RunNextCommand() {
    return Run(state_);
}

engine::Task<void> CommandQueue::Run(std::shared_ptr<State> state) {
    // Nothing suspends between this check and setting the flag, so on one thread two runners
    // cannot overlap.
    if (state->runningCommand) co_return;  // the running runner takes new commands
    while (!state->commandsQueue.empty()) {
        state->runningCommand = true;
        // Moved into a local so that the command stays alive while its task is suspended.
        Command command = std::move(state->commandsQueue.front());
        state->commandsQueue.pop_front();
        if (!command) continue;
        std::string failure;
        try {
            engine::Task<void> task = command->Execute();
            if (task.Valid()) co_await task;  // an empty task counts as done
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown exception";
        }
        if (!failure.empty()) Trace::LogError("CommandQueue: a command failed: " + failure);
    }
    state->runningCommand = false;
}
