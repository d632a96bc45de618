#pragma once

// Runs asynchronous commands strictly one after another, on the main thread.
//
//   class ShowOfferCommand : public VelmorCommands::ICommand {
//       engine::Task<void> Execute() override {
//           engine::TaskCompletionSource<> closed;
//           OfferPopUp::DoOnClose = [closed] { closed.SetResult(); };
//           PopUp_Template::ShowAdvancedPopUp("OfferPopUp");
//           co_await closed.GetTask();
//       }
//   };
//   CommandQueue queue({std::make_shared<ShowOfferCommand>(), ...});   // starts at once
//   queue.AddCommand(std::make_shared<EnablePlayCommand>());
//
// A command whose Execute throws, or whose task fails, is logged through Trace and the queue
// goes on with the next one. The queue's state outlives the CommandQueue object while a
// command is still running, so dropping the queue never leaves a dangling runner.

#include <deque>
#include <memory>
#include <vector>

#include "engine/Task.h"

namespace VelmorCommands {

class ICommand {
  public:
    virtual ~ICommand() = default;
    // A task that completes when the command is done.
    virtual engine::Task<void> Execute() = 0;
};

}  // namespace VelmorCommands

class CommandQueue {
  public:
    using Command = std::shared_ptr<VelmorCommands::ICommand>;

    CommandQueue();
    explicit CommandQueue(const std::vector<Command>& checks);

    void AddCommand(Command commandToEnqueue);
    engine::Task<void> RunNextCommand();

    bool runningCommand() const { return state_->runningCommand; }
    std::size_t Pending() const { return state_->commandsQueue.size(); }

  private:
    struct State {
        std::deque<Command> commandsQueue;
        bool runningCommand = false;
    };
    static engine::Task<void> Run(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};
