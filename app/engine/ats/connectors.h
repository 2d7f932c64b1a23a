#pragma once

// The 24 connectors, one source file each. Each function returns the connector's single,
// stateless instance.

#include "engine/ats/connector.h"

namespace huntloom::ats {

const Connector& greenhouse();
const Connector& lever();
const Connector& ashby();
const Connector& workday();
const Connector& smartrecruiters();
const Connector& workable();
const Connector& eightfold();
const Connector& oracle();
const Connector& breezy();
const Connector& ukg();
const Connector& phenom();
const Connector& jazzhr();
const Connector& icims();
const Connector& neogov();
const Connector& adp_wfn();
const Connector& paycom();
const Connector& rippling();
const Connector& dayforce();
const Connector& peopleadmin();
const Connector& jobvite();
const Connector& avature();
const Connector& taleo();
const Connector& adp_cx();
const Connector& careerplug();

} // namespace huntloom::ats
