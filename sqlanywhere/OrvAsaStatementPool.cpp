// The statement numbers of a connection.
#include "sqlanywhere/OrvAsa.h"

#include <algorithm>

using namespace vcl;

namespace orv {

VCL_IMPLEMENT_CLASS(TAsaStatement)
VCL_IMPLEMENT_CLASS(TAsaStatementPool)

TAsaStatementPool::TAsaStatementPool(TAsaSession* AOwner, Integer InitMaxStatements)
    : FOwner(AOwner) {
  FItems.reserve(static_cast<size_t>(std::max(InitMaxStatements, 0)));
}

void TAsaStatementPool::Destroy() {
  Clear();
  inherited::Destroy();
}

void TAsaStatementPool::Clear() {
  while (!FItems.empty()) {
    TAsaStatement* last = FItems.back();
    FItems.pop_back();
    last->Free();
  }
}

TAsaStatement* TAsaStatementPool::Find(Integer Statement) const {
  auto it = std::find_if(FItems.begin(), FItems.end(),
                         [&](const TAsaStatement* item) { return item->FStatement == Statement; });
  return it == FItems.end() ? nullptr : *it;
}

Integer TAsaStatementPool::Next() const {
  auto it = std::find_if(FItems.begin(), FItems.end(),
                         [](const TAsaStatement* item) { return !item->FTaken; });
  return it == FItems.end() ? 0 : (*it)->FStatement;
}

void TAsaStatementPool::Use(Integer Statement) {
  if (TAsaStatement* item = Find(Statement))
    item->FTaken = true;
  else if (FOwner->sql_lib_version >= 6)
    FItems.push_back(TAsaStatement::Create(Statement));
}

void TAsaStatementPool::Drop(Integer Statement) {
  if (TAsaStatement* item = Find(Statement))
    item->FTaken = false;
}

} // namespace orv
