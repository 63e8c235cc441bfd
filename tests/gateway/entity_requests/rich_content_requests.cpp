// The server's side of a requirement's rich content: the pictures' archive
// an upload carries is kept per entity type and id, and a download hands
// the last one back (an empty file before any upload).
#include <string>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {
namespace {

std::u16string RichContentKey(const CFrec& asked) {
  return asked.Get(u"ENTITY_TYPE").Str() + u':' + asked.Get(u"ENTITY_ID").Str();
}

}  // namespace

void EntityRequests::ServeRichContent(Gateway& gateway) {
  gateway.Handle(u"UploadRichContentFiles", [this](const GatewayRequest& request) {
    return Serve(lock_, [&]() -> Reply {
      const CFrec asked = RequestRecord(request);
      if (asked.Get(u"ENTITY_TYPE").IsEmpty() || asked.Get(u"ENTITY_ID").IsEmpty()) throw BadRequest("no entity");
      richContent_[RichContentKey(asked)] = request.fileData;
      return Answer().Text(u"");
    });
  });
  gateway.Handle(u"DownloadRichContentFiles", [this](const GatewayRequest& request) {
    return Serve(lock_, [&]() -> Reply {
      const CFrec asked = RequestRecord(request);
      const auto kept = richContent_.find(RichContentKey(asked));
      Exchange exchange = Answer().Text(u"").ToExchange();
      exchange.file = FilePart::Bytes(kept == richContent_.end() ? std::string() : kept->second);
      return Reply(exchange);
    });
  });
}

std::string EntityRequests::RichContentArchive(const std::u16string& type, long long id) {
  const std::lock_guard guard(lock_);
  const auto kept = richContent_.find(type + u':' + Decimal(id));
  return kept == richContent_.end() ? std::string() : kept->second;
}

void EntityRequests::SetRichContentArchive(const std::u16string& type, long long id, std::string archive) {
  const std::lock_guard guard(lock_);
  richContent_[type + u':' + Decimal(id)] = std::move(archive);
}

}  // namespace qv::gateway
