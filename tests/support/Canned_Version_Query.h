#pragma once
// A Version_Query that answers from the test and records every request.

#include "configurator/shell/Version_Check.h"

#include <vector>

class Canned_Version_Query : public Version_Query {
public:
  std::optional<QString> Get(const TVersion_Request &Request) override {
    Requests.push_back(Request);
    return Answer;
  }

  std::optional<QString> Answer;  // no value: the query fails
  std::vector<TVersion_Request> Requests;
};
