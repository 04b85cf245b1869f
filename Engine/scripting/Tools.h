#pragma once

// The script class that carries the control-tool numbers as constants.
struct Tools {};
