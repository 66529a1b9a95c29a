#pragma once

namespace zu::test
{
void tolerateXErrorsLikeAHost();
} // namespace zu::test
