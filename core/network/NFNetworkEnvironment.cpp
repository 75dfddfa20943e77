#include "core/network/NFNetworkEnvironment.h"

#include "core/network/NFNetworkCenter.h"
#include "core/network/NFSocketStreamPair.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/NameResolver.h"

std::string NFNetworkEnvironment::serverHost() const {
    return pf::Bundle::main()->infoString(pf::Bundle::kServerHostKey);
}

std::uint32_t NFNetworkEnvironment::serverPort() const {
    return NFNetworkCenter::kServerPort;
}

std::shared_ptr<pf::NameResolver> NFNetworkEnvironment::resolver() const {
    return pf::NameResolver::shared();
}

bool NFNetworkEnvironment::createStreamPair(const std::string& host, std::uint32_t port,
                                            std::shared_ptr<NFReadStream>& readStream,
                                            std::shared_ptr<NFWriteStream>& writeStream) const {
    return NFSocketStreamPair::createPair(host, port, readStream, writeStream, resolver());
}
