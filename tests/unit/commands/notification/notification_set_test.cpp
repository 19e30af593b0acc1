/*
 * Checks the notification command set against a fake platform that records what it is asked to
 * show. The fixture puts that fake and a product name and identifier into the app state, and `run`
 * calls a command's handler directly with a payload. Since `notify` answers before its
 * notification has necessarily arrived, a test must go through `wait_for` before reading the
 * records. Two further tests need no fixture: one checks how options become a platform
 * notification, the other the text of the page script.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "commands/notification/command_list.hpp"
#include "commands/notification/desktop_notification.hpp"
#include "commands/notification/notification_set.hpp"
#include "tests/fakes/fake_platform.hpp"

namespace korvandel::commands::notification {
namespace {

using json = nlohmann::json;
using shown_notification = platform::platform::notification;

// Records every notification handed to the platform, from whichever thread delivers it.
class notifying_platform : public testing::fake_platform {
 public:
  result<void> show_notification(const shown_notification& n) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(n);
    changed_.notify_all();
    return {};
  }

  // Waits until `count` notifications have arrived (or a generous bound has passed).
  std::vector<shown_notification> wait_for(std::size_t count) {
    // The count is tested before sleeping and after each wake-up, so notifications that arrived
    // before this call are counted too. On a timeout the shorter list is returned without an
    // error, which leaves the caller to check the size. The result is copied while the lock is
    // held, so later deliveries cannot change it.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return shown_.size() >= count; });
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<shown_notification> shown_;
};

class NotificationSet : public ::testing::Test {
 protected:
  NotificationSet() {
    auto owned = std::make_unique<notifying_platform>();
    // The raw pointer has to be taken before the move empties `owned`. The state owns the platform
    // from then on, so `native_` is usable only as long as `state_->native` keeps this object.
    native_ = owned.get();
    state_->native = std::move(owned);
    state_->ctx.config.product_name = "Korvandel";
    state_->ctx.config.identifier = "com.korvandel.desktop";
  }

  result<app::reply> run(const std::string& command, app::payload body) {
    const auto* found = set_.find(command);
    if (!found) return fail("not handled");
    return found->handler(app::call{app::app_handle(state_), "main", "main", command, std::move(body), {}});
  }

  std::shared_ptr<app::app_state> state_ = std::make_shared<app::app_state>();
  notifying_platform* native_ = nullptr;
  app::command_set set_ = command_set();
};

// A failure becomes a string such as "error: not handled", so a failed comparison prints the
// reason. A successful reply that holds something other than JSON makes `std::get` throw.
json json_of(const result<app::reply>& r) {
  if (!r) return json("error: " + r.error().message);
  return std::get<json>(*r);
}

TEST_F(NotificationSet, HandlesThreeCommandsAndDeclinesTheOtherGrantedOnes) {
  EXPECT_EQ(set_.name, "notification");
  // Walks the full list of names, so a name added there without a handler passes, while a handler
  // for any fourth listed name fails here.
  for (auto command : commands) {
    const bool handled = command == "notify" || command == "request_permission" || command == "is_permission_granted";
    EXPECT_EQ(set_.find(command) != nullptr, handled) << command;
  }
  for (const auto& c : set_.commands) EXPECT_EQ(c.mode, app::execution::asynchronous) << c.name;
  EXPECT_EQ(json_of(run("request_permission", json::object())), json("granted"));
  EXPECT_EQ(json_of(run("is_permission_granted", json::object())), json(true));
}

TEST_F(NotificationSet, NotifyAnswersNullAndDeliversInTheBackground) {
  EXPECT_EQ(json_of(run("notify", json{{"options", {{"id", 1}, {"title", "Hi"}, {"body", "there"}}}})), json(nullptr));
  EXPECT_EQ(json_of(run("notify", json{{"options", {{"id", 1}, {"sound", "NSUserNotificationDefaultSoundName"}}}})),
            json(nullptr));
  const auto shown = native_->wait_for(2);
  ASSERT_EQ(shown.size(), 2u);  // the same id twice gives two notifications
  // The two deliveries may finish in either order.
  const auto& first = shown[0].title == "Hi" ? shown[0] : shown[1];
  // The test mirrors the one for `first`, so the two references always name different entries. The
  // title tells them apart because only the first request set "Hi".
  const auto& second = shown[0].title == "Hi" ? shown[1] : shown[0];
  EXPECT_EQ(first.app_identifier, "com.korvandel.desktop");
  EXPECT_EQ(first.body, "there");
  EXPECT_FALSE(first.sound);
  // The second request gave no title, so the configured product name stands in for it.
  EXPECT_EQ(second.title, "Korvandel");
  EXPECT_EQ(second.body, "");
  EXPECT_EQ(second.sound, "NSUserNotificationDefaultSoundName");
}

TEST_F(NotificationSet, NotifyRefusesBadOptionsInTheArgumentWords) {
  const std::vector<std::pair<app::payload, std::string>> cases{
      {json::object(), "invalid args `options` for command `notify`: command notify missing required key options"},
      {json{{"options", {{"title", 1}}}},
       "invalid args `options` for command `notify`: `title`: invalid type: integer `1`, expected a string"},
      {json{{"options", {{"schedule", {{"at", {{"date", "soon"}}}}}}}},
       "invalid args `options` for command `notify`: `schedule.at.date`: invalid date \"soon\""},
      {app::bytes{1, 2},
       "invalid args `options` for command `notify`: command notify expected a value for key options but the IPC "
       "call used a bytes payload"},
  };
  for (const auto& [body, expected] : cases) {
    const auto answer = run("notify", body);
    ASSERT_FALSE(answer);
    // `rfind(expected, 0)` can match only at position 0, which makes this a prefix check; text
    // after the expected words is allowed.
    EXPECT_EQ(answer.error().message.rfind(expected, 0), 0u) << answer.error().message;
  }
}

TEST(DesktopNotification, TitleFallsBackOnlyWhenAbsentAndBodyIsNeverMissing) {
  struct row {
    json options;
    std::string product, title, body;
    std::optional<std::string> sound;
  };
  // An empty title that was given stays empty, while a missing one takes the product name, even if
  // that is empty too. Sound follows the same split: "" is kept as a value and differs from no
  // sound.
  const std::vector<row> rows{
      {json::object(), "Korvandel", "Korvandel", "", std::nullopt},
      {{{"title", ""}}, "Korvandel", "", "", std::nullopt},
      {json::object(), "", "", "", std::nullopt},
      {{{"title", "T"}, {"body", "B"}, {"sound", ""}}, "Korvandel", "T", "B", ""},
      {{{"sound", "Glass"}, {"icon", "x.png"}}, "Korvandel", "Korvandel", "", "Glass"},
  };
  for (const auto& r : rows) {
    const auto opts = read_options(r.options);
    ASSERT_TRUE(opts);
    const auto n = desktop_notification(*opts, r.product, "com.korvandel.desktop");
    EXPECT_EQ(n.title, r.title) << r.options;
    EXPECT_EQ(n.body, r.body) << r.options;
    EXPECT_EQ(n.sound, r.sound) << r.options;
    EXPECT_EQ(n.app_identifier, "com.korvandel.desktop");
  }
}

TEST(NotificationPageScript, IsFilledForThisPlatform) {
  const std::string script = page_script();
  // A leftover placeholder prefix would mean that part of the template was not filled in.
  EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos);
  EXPECT_NE(script.find("const isWindows = false;"), std::string::npos);
  const auto set = command_set();
  ASSERT_EQ(set.scripts.size(), 1u);
  EXPECT_EQ(set.scripts[0].source, script);
}

}  // namespace
}  // namespace korvandel::commands::notification
