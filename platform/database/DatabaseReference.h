#pragma once

// A place in the database: a client and a path, for value-changed listeners.
//
//   auto ref = root.Child("production/games/" + id + "/data");
//   auto token = ref.AddValueChanged([](const platform::DataSnapshot& s) { ... });
//   ref.RemoveValueChanged(token);

#include <memory>
#include <string>

#include "platform/database/DatabaseClient.h"

namespace platform {

class DatabaseReference {
  public:
    DatabaseReference() = default;
    DatabaseReference(std::shared_ptr<DatabaseClient> client, std::string path)
        : client_(std::move(client)), path_(std::move(path)) {}

    DatabaseReference Child(const std::string& path) const {
        return DatabaseReference(client_, path_.empty() ? path : path_ + "/" + path);
    }
    const std::string& Path() const { return path_; }
    bool Valid() const { return client_ != nullptr; }
    DatabaseClient* Client() const { return client_.get(); }

    // Called with the present value now and after every change, on the main
    // thread; 0 when the path is refused.
    DatabaseClient::ListenerId AddValueChanged(DatabaseClient::ValueListener fn) const {
        return client_ ? client_->AddValueListener(path_, std::move(fn)) : 0;
    }
    void RemoveValueChanged(DatabaseClient::ListenerId id) const {
        if (client_ && id) client_->RemoveValueListener(id);
    }

  private:
    std::shared_ptr<DatabaseClient> client_;
    std::string path_;
};

}  // namespace platform
