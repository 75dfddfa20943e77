/*
 * Supplies the empty drawing that runs inherit unless they override it.
 */
#include "widgets/text/RTNode.h"

void RTNode::drawWithOffset(pf::CGPoint, pf::CGRect) const {}
