#pragma once
// The threads that run blocking network jobs: the engine's job pool. stop()
// drops jobs not yet started and waits for running ones (which should watch
// their cancel flag).
#include "engine/base/JobPool.h"

namespace pb::net {

using WorkerPool = pb::JobPool;

}  // namespace pb::net
