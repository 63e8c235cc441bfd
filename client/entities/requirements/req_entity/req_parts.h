#pragma once
// The parts of a requirement that later pieces of the requirements
// subsystem bring: its coverage by tests, test instances, criteria and
// configurations; its rich content; its traceability questions and linked
// entities. Each installs its part when it loads; until then the
// requirement's automation members of that part answer
// REGDB_E_CLASSNOTREG, touching nothing.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"

struct IList;

namespace qv::requirements {

class CQvBaseReq;

// The object-type codes of what covers a requirement.
inline constexpr LONG kCoveredByTest = 10;
inline constexpr LONG kCoveredByTestInstance = 12;
// "None" for the parent or item of a coverage request.
inline constexpr LONG kNoCoverageId = -1;

// Covering the requirement and its coverage factory: the requirements
// subsystem's coverage rows bring it.
class IReqCoverPart {
 public:
  virtual ~IReqCoverPart() = default;
  // One coverage request: the kind of what covers (10 tests, 12 test
  // instances), the folder or test set (parent) or the one test or
  // instance (item), the filter of the folder's or set's items, and the
  // requirement's own type id as its automation object read it.
  virtual HRESULT AddCoverage(CQvBaseReq& req, LONG kind, LONG parent, LONG item, const CBstr& filter,
                              const CRemApiLinkXPtr& link, const CBstr& typeId) = 0;
  virtual HRESULT AddCriteriaToCoverage(CQvBaseReq& req, const CBstr& filter, const CRemApiLinkXPtr& link,
                                        const CBstr& typeId, const VARIANT& ids) = 0;
  virtual HRESULT AddConfigurationsToCoverage(CQvBaseReq& req, const CBstr& filter, const CRemApiLinkXPtr& link,
                                              const CBstr& typeId, const VARIANT& ids) = 0;
  virtual HRESULT CoverageFactory(CQvBaseReq& req, IDispatch** factory, const CRemApiLinkXPtr& link) = 0;
};

// The requirement's questions about its coverage.
class IReqCoveragePart {
 public:
  virtual ~IReqCoveragePart() = default;
  virtual HRESULT RemoveCoverage(CQvBaseReq& req, const VARIANT& test, bool recursive, IDispatch* wrapper,
                                 const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT GetCoverList(CQvBaseReq& req, const CBstr& testFilter, bool recursive, IList** list,
                               IDispatch* wrapper, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT GetCoverageTestsByReqFilter(CQvBaseReq& req, const CBstr& reqFilter, bool recursive, IList** list,
                                              IDispatch* wrapper, const CRemApiLinkXPtr& link) = 0;
  // testIds null: every covering configuration.
  virtual HRESULT GetCoverageTestConfigs(CQvBaseReq& req, const CBstr* testIds, bool recursive, IList** list,
                                         IDispatch* wrapper, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT CoverageStatus(CQvBaseReq& req, IDispatch** status, IDispatch* wrapper,
                                 const CRemApiLinkXPtr& link) = 0;
};

class IReqContentPart {
 public:
  virtual ~IReqContentPart() = default;
  virtual HRESULT HasRichContent(CQvBaseReq& req, VARIANT_BOOL* has, IDispatch* wrapper,
                                 const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT LoadRichContent(CQvBaseReq& req, const CBstr& type, LONG id, LONG version, LONG baseline,
                                  const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT SaveRichContent(CQvBaseReq& req, const CBstr& type, LONG id, const CBstr& images,
                                  const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT GenerateRichContentHTMLDocument(CQvBaseReq& req, const CBstr& type, LONG id, CBstr& path,
                                                  const CRemApiLinkXPtr& link) = 0;
};

class IReqTraceabilityPart {
 public:
  virtual ~IReqTraceabilityPart() = default;
  // direction 0: traces from the requirement; any other: to it.
  virtual HRESULT HasReqTraceability(CQvBaseReq& req, LONG direction, VARIANT_BOOL* has, IDispatch* wrapper,
                                     const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT GetLinkedEntities(CQvBaseReq& req, IDispatch* settings, CBstr& tableName, IList** list,
                                    const CRemApiLinkXPtr& link) = 0;
};

// Installing null takes the part away again.
void SetReqCoverPart(std::shared_ptr<IReqCoverPart> part);
std::shared_ptr<IReqCoverPart> ReqCoverPart();
void SetReqCoveragePart(std::shared_ptr<IReqCoveragePart> part);
std::shared_ptr<IReqCoveragePart> ReqCoveragePart();
void SetReqContentPart(std::shared_ptr<IReqContentPart> part);
std::shared_ptr<IReqContentPart> ReqContentPart();
void SetReqTraceabilityPart(std::shared_ptr<IReqTraceabilityPart> part);
std::shared_ptr<IReqTraceabilityPart> ReqTraceabilityPart();

}  // namespace qv::requirements
