/*
 * Runs a Model as an event loop on a terminal. RunProgram sets up the terminal and runs a Loop, in
 * which the calling thread takes events from one EventQueue, passes messages to the model's
 * Update, executes the returned Cmd and draws. Input, timers, background commands and the
 * cancellation watcher have their own threads, which report back by posting to that queue. Loop's
 * Stop closes the queue, wakes the threads and joins them before the terminal is restored.
 */
#include "internal/tui/program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>

#include <fmt/format.h>

#include "internal/tui/renderer.hpp"

namespace tui {
namespace {

// A marker with no data: the watcher attaches it to the error for a cancelled context, and
// IsKilled looks for it.
struct KilledDetail final : korvel::ErrorDetail {};

// SIGWINCH reaches the input thread through this pipe, one byte per signal.
// Process-wide because signal dispositions are.
int process_winch_pipe[2] = {-1, -1};
std::once_flag process_winch_pipe_once;

// Runs as a signal handler, so it is limited to calls that are allowed there, such as write. The
// interrupted code may be about to read errno, hence the save and restore. A full pipe loses the
// byte harmlessly, as the bytes already in it wake the reader.
void OnWindowChange(int) {
  int saved = errno;
  char byte = 'w';
  [[maybe_unused]] auto written = write(process_winch_pipe[1], &byte, 1);
  errno = saved;
}

struct Event {
  enum class Type { Message, Quit, Stop, WorkerDone };
  Type type = Type::Message;
  Msg msg;
  std::optional<korvel::Error> error;
  std::uint64_t worker = 0;

  static Event Message(Msg msg) { return {Type::Message, std::move(msg), std::nullopt, 0}; }
  static Event Quit() { return {Type::Quit, {}, std::nullopt, 0}; }
  static Event Stop(korvel::Error error) { return {Type::Stop, {}, std::move(error), 0}; }
  static Event WorkerDone(std::uint64_t id) { return {Type::WorkerDone, {}, std::nullopt, id}; }
};

// Carries events from many posting threads to the one thread in Loop::Run, in the order posted.
class EventQueue {
 public:
  void Post(Event event) {
    {
      std::lock_guard lock(mu_);
      if (closed_) return;
      events_.push_back(std::move(event));
    }
    ready_.notify_one();
  }
  // Blocks until there is something to return, then takes the whole backlog at once, which lets
  // Run draw once per batch instead of once per event. Close does not wake a waiter, so it belongs
  // after the last call to this.
  std::deque<Event> WaitAll() {
    std::unique_lock lock(mu_);
    ready_.wait(lock, [&] { return !events_.empty(); });
    std::deque<Event> out;
    out.swap(events_);
    return out;
  }
  // Later posts are dropped: nobody reads them any more.
  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
  }

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Event> events_;
  bool closed_ = false;
};

// The one thread that fires every timed command at its time.
class Timers {
 public:
  explicit Timers(EventQueue& queue) : queue_(queue), thread_([this] { Loop(); }) {}
  ~Timers() { Stop(); }

  void Schedule(Cmd::Clock::time_point when, Cmd::Fire fire) {
    {
      std::lock_guard lock(mu_);
      due_.push(Entry{when, next_sequence_++, std::move(fire)});
    }
    // The new entry may be due before the one that the thread is sleeping for, so the thread has
    // to look at the queue again.
    changed_.notify_one();
  }
  // May be called more than once; the joinable check makes later calls do nothing. Entries that
  // are not yet due are dropped without firing.
  void Stop() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    changed_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Entry {
    Cmd::Clock::time_point when;
    std::uint64_t sequence;  // keeps timers of the same time in order
    Cmd::Fire fire;
    // With std::greater the priority queue puts the earliest time on top, and the lowest sequence
    // among equal times.
    bool operator>(const Entry& other) const {
      return when != other.when ? when > other.when : sequence > other.sequence;
    }
  };

  void Loop() {
    std::unique_lock lock(mu_);
    while (!stop_) {
      if (due_.empty()) {
        changed_.wait(lock);
        continue;
      }
      auto when = due_.top().when;
      if (Cmd::Clock::now() < when) {
        // The wait can end early through a new entry, a stop or a spurious wakeup, so the loop
        // checks everything again instead of assuming that the time has come.
        changed_.wait_until(lock, when);
        continue;
      }
      Cmd::Fire fire = due_.top().fire;
      due_.pop();
      // The callback runs without the lock, so that Schedule does not block the event loop
      // meanwhile. A slow callback still delays the timers after it, as they share this thread.
      lock.unlock();
      Msg msg;
      try {
        msg = fire();
      } catch (...) {
        // A failing timer sends nothing; the loop goes on.
      }
      if (msg.has_value()) queue_.Post(Event::Message(std::move(msg)));
      lock.lock();
    }
  }

  EventQueue& queue_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> due_;
  std::uint64_t next_sequence_ = 0;
  bool stop_ = false;
  // Declared last because members are initialised in order of declaration: the thread starts at
  // once and uses the queue, the mutex and the flag above.
  std::thread thread_;
};

// Reads errno, so it has to be called directly after the step that failed, before another call can
// change it.
korvel::Error Failure(std::string_view step) {
  return korvel::Error(fmt::format("{}: {}", step, std::strerror(errno)));
}

// Init, Update and View are called on the thread that calls Run, as is the renderer, so none of
// them needs a lock here. The other threads reach the model through queue_.
class Loop {
 public:
  Loop(const korvel::Context& context, const ProgramOptions& options)
      : context_(context), options_(options), timers_(queue_) {
    auto [loop_context, cancel] = korvel::Context::WithCancel(context);
    loop_context_ = loop_context;
    cancel_ = cancel;
  }
  ~Loop() { Stop(); }

  korvel::Result<void> Run(Model& model) {
    if (pipe2(wake_pipe_, O_CLOEXEC) != 0) return korvel::Fail(Failure("create wake pipe"));
    InstallWindowWatch();
    input_ = std::thread([this] { ReadInput(); });
    // Sleeps until loop_context_ is cancelled. Stop cancels that context as well, so the check on
    // context_, the caller's own, tells a kill from an ordinary end.
    watcher_ = std::thread([this] {
      loop_context_.SleepFor(Cmd::Clock::duration::max());
      if (auto err = context_.Err()) {
        queue_.Post(
            Event::Stop(korvel::Error::WithDetail("program was killed", std::make_shared<KilledDetail>(), *err)));
      }
    });
    // The size travels through the queue like a later resize, so the first Draw below still runs
    // with a width and height of 0.
    if (auto size = TerminalSize(options_.output_fd)) PostSize(*size);

    Exec(model.Init());
    KORVEL_TRY(Draw(model));
    for (;;) {
      bool quit = false;
      for (Event& event : queue_.WaitAll()) {
        switch (event.type) {
          case Event::Type::Message:
            // The loop keeps the size for Draw and invalidates the renderer, but the model gets
            // the message too.
            if (const auto* size = std::any_cast<WindowSizeMsg>(&event.msg)) {
              width_ = size->width;
              height_ = size->height;
              renderer_.Invalidate();
            }
            Exec(model.Update(event.msg));
            break;
          case Event::Type::Quit: quit = true; break;
          // Ends the run at once: the rest of the batch is dropped and no last frame is drawn,
          // unlike after Quit.
          case Event::Type::Stop: return korvel::Fail(*event.error);
          case Event::Type::WorkerDone: JoinWorker(event.worker); break;
        }
        // The break inside the switch leaves only the switch, hence the flag. Events behind the
        // quit are dropped, but one more frame shows the model's last state.
        if (quit) break;
      }
      KORVEL_TRY(Draw(model));
      if (quit) return {};
    }
  }

 private:
  // Starts a command without waiting for its result. Quit is queued rather than acted on, so that
  // events posted earlier are still handled first.
  void Exec(const Cmd& cmd) {
    switch (cmd.kind()) {
      case Cmd::Kind::None: return;
      case Cmd::Kind::Batch:
        for (const Cmd& child : cmd.children()) Exec(child);
        return;
      case Cmd::Kind::Quit: queue_.Post(Event::Quit()); return;
      case Cmd::Kind::Timer:
        timers_.Schedule(Cmd::Clock::now() + cmd.delay(), [cmd] { return cmd.RunNow(korvel::Context::Background()); });
        return;
      case Cmd::Kind::Background: {
        std::uint64_t id = next_worker_++;
        std::lock_guard lock(workers_mu_);
        workers_.emplace(id, std::thread([this, cmd, id] {
                           Msg msg;
                           try {
                             msg = cmd.RunNow(loop_context_);
                           } catch (...) {
                             // A failing command sends nothing.
                           }
                           // The message goes before WorkerDone, which must be the thread's last
                           // post: JoinWorker then waits only for a thread that is about to end.
                           if (msg.has_value()) queue_.Post(Event::Message(std::move(msg)));
                           queue_.Post(Event::WorkerDone(id));
                         }));
        return;
      }
    }
  }

  korvel::Result<void> Draw(Model& model) {
    std::string bytes = renderer_.Frame(model.View(), width_, height_);
    if (bytes.empty()) return {};
    return WriteAll(options_.output_fd, bytes);
  }

  void PostSize(std::pair<int, int> size) { queue_.Post(Event::Message(WindowSizeMsg{size.first, size.second})); }

  // The thread is moved out of the map first, so that the join happens without holding
  // workers_mu_.
  void JoinWorker(std::uint64_t id) {
    std::thread done;
    {
      std::lock_guard lock(workers_mu_);
      auto it = workers_.find(id);
      if (it == workers_.end()) return;
      done = std::move(it->second);
      workers_.erase(it);
    }
    done.join();
  }

  void InstallWindowWatch() {
    std::call_once(process_winch_pipe_once, [] {
      if (pipe2(process_winch_pipe, O_CLOEXEC | O_NONBLOCK) != 0) process_winch_pipe[0] = process_winch_pipe[1] = -1;
    });
    if (process_winch_pipe[0] < 0) return;
    struct sigaction action {};
    action.sa_handler = OnWindowChange;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets interrupted reads and writes elsewhere in the process resume. It does not
    // cover poll, which is why ReadInput handles EINTR itself.
    action.sa_flags = SA_RESTART;
    winch_installed_ = sigaction(SIGWINCH, &action, &previous_winch_) == 0;
  }

  // Body of the input thread. It polls the wake pipe, the window-change pipe and the input; the
  // last two are optional, so the input's slot is 1 or 2 and is remembered in input_slot.
  void ReadInput() {
    InputParser parser;
    bool reading = true;
    bool terminal = isatty(options_.input_fd) == 1;
    auto post_events = [this](std::vector<InputEvent> events) {
      for (auto& event : events) {
        std::visit([this](auto&& msg) { queue_.Post(Event::Message(std::move(msg))); }, event);
      }
    };
    for (;;) {
      pollfd fds[3];
      nfds_t count = 0;
      fds[count++] = {wake_pipe_[0], POLLIN, 0};
      bool watch_winch = winch_installed_ && process_winch_pipe[0] >= 0;
      if (watch_winch) fds[count++] = {process_winch_pipe[0], POLLIN, 0};
      nfds_t input_slot = count;
      if (reading) fds[count++] = {options_.input_fd, POLLIN, 0};
      // Waits without limit unless the parser holds bytes that only time can settle; poll returns
      // 0 in that case alone, and Flush is then due.
      int timeout = parser.AwaitsTimeout() ? static_cast<int>(options_.escape_timeout.count()) : -1;
      int ready = poll(fds, count, timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        queue_.Post(Event::Stop(Failure("read input")));
        return;
      }
      if (ready == 0) {
        post_events(parser.Flush());
        continue;
      }
      if (fds[0].revents != 0) return;
      if (watch_winch && fds[1].revents != 0) {
        char drain[64];
        // The pipe is non-blocking, so the read fails once it is empty and ends the loop. Several
        // signals in a row thus lead to a single size message.
        while (read(process_winch_pipe[0], drain, sizeof drain) > 0) {
        }
        if (auto size = TerminalSize(options_.output_fd)) PostSize(*size);
      }
      if (reading && fds[input_slot].revents != 0) {
        char buffer[4096];
        ssize_t got = read(options_.input_fd, buffer, sizeof buffer);
        if (got > 0) {
          post_events(parser.Feed(std::string_view(buffer, static_cast<std::size_t>(got))));
        } else if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
          continue;
        } else if (terminal) {
          // The terminal went away: nothing can reach the model any more.
          queue_.Post(Event::Stop(korvel::Error("read input: the terminal was closed")));
          return;
        } else {
          // The end of a piped input: the loop goes on without it.
          post_events(parser.Flush());
          // At its end the input would be reported as ready over and over, so it is left out of
          // later polls; the thread stays for window changes and the wake pipe.
          reading = false;
        }
      }
    }
  }

  // The order matters. The queue closes first so that late posts are dropped, then the cancel and
  // the wake byte release the threads, and only after the joins are the signal action restored and
  // the pipe closed, since the input thread uses both. A background command that ignores its
  // context holds this up until it returns.
  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    queue_.Close();
    cancel_();
    if (wake_pipe_[1] >= 0) {
      char byte = 'q';
      [[maybe_unused]] auto written = write(wake_pipe_[1], &byte, 1);
    }
    if (input_.joinable()) input_.join();
    if (watcher_.joinable()) watcher_.join();
    timers_.Stop();
    std::map<std::uint64_t, std::thread> workers;
    {
      std::lock_guard lock(workers_mu_);
      workers.swap(workers_);
    }
    for (auto& [id, worker] : workers) worker.join();
    if (winch_installed_) sigaction(SIGWINCH, &previous_winch_, nullptr);
    for (int fd : wake_pipe_) {
      if (fd >= 0) close(fd);
    }
  }

  korvel::Context context_;
  korvel::Context loop_context_ = korvel::Context::Background();
  std::function<void()> cancel_;
  ProgramOptions options_;
  // Must stay above timers_, whose thread holds a reference to it from construction until
  // destruction.
  EventQueue queue_;
  Timers timers_;
  Renderer renderer_;
  int width_ = 0;
  int height_ = 0;
  int wake_pipe_[2] = {-1, -1};
  bool winch_installed_ = false;
  struct sigaction previous_winch_ {};
  std::thread input_;
  std::thread watcher_;
  std::mutex workers_mu_;
  std::map<std::uint64_t, std::thread> workers_;
  std::uint64_t next_worker_ = 0;
  bool stopped_ = false;
};

}  // namespace

Cmd Cmd::Background(Work work) {
  if (!work) return {};
  return Cmd(std::make_shared<const Node>(Node{Kind::Background, std::move(work), {}, {}, {}}));
}

Cmd Cmd::After(Clock::duration delay, Fire fire) {
  if (!fire) return {};
  return Cmd(std::make_shared<const Node>(Node{Kind::Timer, {}, std::move(fire), delay, {}}));
}

Cmd Cmd::Quit() { return Cmd(std::make_shared<const Node>(Node{Kind::Quit, {}, {}, {}, {}})); }

// Drops empty commands and returns a single remaining one as it is, so a Batch node made here has
// at least two children.
Cmd Cmd::Batch(std::vector<Cmd> commands) {
  std::erase_if(commands, [](const Cmd& cmd) { return !cmd; });
  if (commands.empty()) return {};
  if (commands.size() == 1) return commands.front();
  return Cmd(std::make_shared<const Node>(Node{Kind::Batch, {}, {}, {}, std::move(commands)}));
}

// Returns a reference, so a command without a node needs a lasting empty vector to refer to.
const std::vector<Cmd>& Cmd::children() const {
  static const std::vector<Cmd> none;
  return node_ ? node_->children : none;
}

// Runs the work on the calling thread. Only the Background kind receives the context; kinds
// without a function of their own give an empty message, which the callers here do not post.
Msg Cmd::RunNow(const korvel::Context& context) const {
  switch (kind()) {
    case Kind::Background: return node_->work(context);
    case Kind::Timer: return node_->fire();
    default: return {};
  }
}

korvel::Result<void> RunProgram(const korvel::Context& context, Model& model, const ProgramOptions& options) {
  KORVEL_TRY(auto guard, TerminalGuard::Enter(options.input_fd, options.output_fd, options.terminal));
  // Declared outside the block so that it survives the Loop, whose destructor joins the threads
  // before Restore runs.
  korvel::Result<void> result;
  {
    // The loop's threads end before the terminal is given back.
    Loop loop(context, options);
    result = loop.Run(model);
  }
  guard->Restore();
  return result;
}

bool IsKilled(const korvel::Error& error) { return error.As<KilledDetail>() != nullptr; }

}  // namespace tui
