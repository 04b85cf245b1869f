/*
 * Defines the pass destructor out of line; it does no extra work.
 */
#include "render/ShaderPass.h"

ShaderPass::~ShaderPass() = default;
