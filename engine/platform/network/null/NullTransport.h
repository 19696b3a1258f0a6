#pragma once
#include <map>
#include <mutex>

#include "engine/platform/network/Transport.h"

namespace pb::net {

// Answers from a table of canned responses; any other URL fails as if the host
// were unreachable.
class NullTransport : public Transport {
public:
    static std::shared_ptr<NullTransport> instance();
    void setResponse(const std::string& url, long status, const std::string& body);
    void clear();
    TransferResult perform(const TransferRequest& req) override;

private:
    struct Canned { long status; std::string body; };
    std::mutex _mutex;
    std::map<std::string, Canned> _responses;
};

}  // namespace pb::net
