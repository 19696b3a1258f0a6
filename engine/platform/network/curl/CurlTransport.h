/*
 * Declares the libcurl transport, whose perform() blocks its calling thread throughout.
 */
#pragma once
#include "engine/platform/network/Transport.h"

namespace pb::net {

class CurlTransport : public Transport {
public:
    CurlTransport();
    TransferResult perform(const TransferRequest& req) override;
};

}  // namespace pb::net
