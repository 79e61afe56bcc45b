// The context calls that reach the GPU: drawing with the bound state, clears, copies and Map.
#include <cstdint>
#include <tuple>

#include "d3d11/Buffer.h"
#include "d3d11/Device.h"
#include "d3d11/DeviceContext.h"
#include "d3d11/DrawTarget.h"
#include "d3d11/GlSlotZero.h"
#include "d3d11/HostStateScope.h"
#include "d3d11/Shaders.h"
#include "d3d11/States.h"
#include "d3d11/Texture2D.h"
#include "d3d11/Views.h"

namespace d3dgl
{
namespace
{
GLenum glTopology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
  switch (topology)
  {
  case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST: return GL_POINTS;
  case D3D11_PRIMITIVE_TOPOLOGY_LINELIST: return GL_LINES;
  case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP: return GL_LINE_STRIP;
  case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST: return GL_TRIANGLES;
  case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
  default: return GL_NONE;
  }
}

// The resource must not be null; the callers check that first. Asking the object for its kind is
// what makes their static_cast to Buffer or Texture2D valid.
D3D11_RESOURCE_DIMENSION dimensionOf(ID3D11Resource* resource)
{
  // Starts as unknown, which each caller treats as a resource it does not handle.
  D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
  resource->GetType(&dimension);
  return dimension;
}

// An unchecked downcast: the bound object must be one of this layer's own, made as the named
// class. An empty slot stays null through the cast, so callers test the result. No reference is
// taken, and the pointer is good only while the slot stays bound.
template <class Implementation, class Interface>
Implementation* implementationOf(const ComRef<Interface>& bound)
{
  return static_cast<Implementation*>(bound.get());
}
} // namespace

GLuint DeviceContext::glTextureAt(UINT slot) const
{
  auto* view = slot < state.psResources.size() ? implementationOf<ShaderResourceView>(state.psResources[slot]) : nullptr;
  // The name still belongs to the texture. Zero is GL's "no texture", so binding it clears
  // whatever an earlier draw left on the unit.
  return view ? view->viewed().glName() : 0;
}

GLuint DeviceContext::glSamplerAt(UINT slot) const
{
  auto* sampler = slot < state.psSamplers.size() ? implementationOf<SamplerState>(state.psSamplers[slot]) : nullptr;
  // Sampler name 0 would make GL use the parameters stored in the texture itself. The default
  // sampler keeps an empty slot independent of them.
  return sampler ? sampler->glSampler() : device.defaultSampler();
}

// Needs a current GL context, and a HostStateScope already open, because it changes GL state and
// can still return false afterwards. The checks that need no program come first, so a hopeless
// draw costs no linking.
bool DeviceContext::prepareDraw()
{
  auto* vertexShader = implementationOf<VertexShader>(state.vertexShader);
  auto* pixelShader = implementationOf<PixelShader>(state.pixelShader);
  // Without these Direct3D rasterizes nothing (or nothing visible); GL must not be asked.
  if (!vertexShader || !pixelShader || state.viewportCount == 0 || glTopology(state.topology) == GL_NONE)
    return false;
  const DrawTarget target = findDrawTarget(device, implementationOf<RenderTargetView>(state.renderTargets[0]));
  // Also covers the case without a usable target, so the code below can rely on a positive height.
  if (target.height <= 0)
    return false;
  // Besides the program, the result carries the texture list, values to upload as uniforms and a
  // flag asking for the draw's state. The bound constant buffers are passed in along with the
  // vertex shader, so this has to be asked anew for each draw.
  const PixelShader::Linked linked = pixelShader->linkedWith(vertexShader->glShader(), state.psConstantBuffers);
  // A missing program alone does not end the work: if the state is wanted, everything below is
  // still set so that the variant builder can record it.
  if (!linked.program && !linked.stateWanted)
    return false;
  // A host's state is saved on only so many texture units: one for each sampler slot.
  static_assert(GlStateSnapshot::textureUnits == D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT);
  // Units beyond the saved ones would be changed in the host's context and not put back. With 16
  // units, a shader using 17 textures is skipped there but still drawn in a context of the layer's
  // own.
  if (device.hostContext() && linked.textures->size() > GlStateSnapshot::textureUnits)
    return false;

  const GlFeatures& features = device.glFeatures();
  // Must come before the upload below, as glUniform calls write to the program in use.
  glUseProgram(linked.program);
  // The program is the layer's own: its uniforms are no state of the host's.
  if (linked.hoistedElements > 0)
  {
    // The count is in vec4 elements, not floats: three elements read twelve floats from hoisted.
    glUniform4fv(glGetUniformLocation(linked.program, hoistedValuesName), static_cast<GLsizei>(linked.hoistedElements),
                 linked.hoisted);
    countHoistedDraw();
  }
  // Reading viewport 0 is valid because a count of zero was turned away above.
  useDrawTarget(target, linked.program, state.viewports[0], features);

  // These three run for empty slots too, with a null pointer, so that an unbound state object does
  // not leave the previous draw's settings in force.
  RasterizerState::apply(implementationOf<RasterizerState>(state.rasterizerState), !target.bottomUp, features);
  BlendState::apply(implementationOf<BlendState>(state.blendState), state.blendFactor.data(), features);
  DepthStencilState::apply(implementationOf<DepthStencilState>(state.depthStencilState));

  // A draw without a layout is legal, for example when the vertex shader works from the vertex
  // index alone. Core-profile GL still wants a vertex array bound, hence the empty one.
  if (auto* layout = implementationOf<InputLayout>(state.inputLayout))
  {
    // The vertex array belongs to the layout and remembers pointers and enabled attributes between
    // draws. The buffers are not part of the layout, so the loop sets every attribute again, on or
    // off.
    glBindVertexArray(layout->vertexArray());
    for (const InputLayout::Attribute& attribute : layout->attributes())
    {
      auto* buffer = implementationOf<Buffer>(state.vertexBuffers[attribute.slot]);
      // An empty slot reads as zeros in Direct3D; a disabled attribute gives GL's constant instead.
      if (!buffer)
      {
        glDisableVertexAttribArray(attribute.location);
        continue;
      }
      // Has to precede the pointer call: GL stores the buffer bound to GL_ARRAY_BUFFER at that
      // moment with the attribute.
      glBindBuffer(GL_ARRAY_BUFFER, buffer->glName());
      // The two offsets add up: a buffer bound at byte 256 with an attribute at byte 12 of the
      // vertex is read from byte 268.
      pointVertexAttribute(attribute.location, *attribute.format, static_cast<GLsizei>(state.strides[attribute.slot]),
                           state.offsets[attribute.slot] + attribute.offset);
      // Undoes the disabling that an earlier draw with this slot empty may have left in the vertex
      // array.
      glEnableVertexAttribArray(attribute.location);
    }
  }
  else
    glBindVertexArray(device.emptyVertexArray());

  // Pixel-stage constant buffer slot i is uniform block binding i, each saved in a host's state.
  static_assert(std::tuple_size_v<decltype(state.psConstantBuffers)> == GlStateSnapshot::uniformBindings);
  // Covers empty slots as well, binding 0, so no buffer from an earlier draw stays visible to the
  // shader.
  for (GLuint slot = 0; slot < state.psConstantBuffers.size(); ++slot)
  {
    auto* buffer = implementationOf<Buffer>(state.psConstantBuffers[slot]);
    glBindBufferBase(GL_UNIFORM_BUFFER, slot, buffer ? buffer->glName() : 0);
  }
  // GL pairs a texture and a sampler on one unit, while Direct3D numbers them apart. Texture slot
  // 3 read with sampler slot 0 might be given unit 1: slot 3's texture and slot 0's sampler then
  // both go to unit 1.
  for (const ShaderTexture& texture : *linked.textures)
  {
    // glBindTexture acts on the active unit, so this comes first. glBindSampler takes the plain
    // unit number instead, without GL_TEXTURE0.
    glActiveTexture(GL_TEXTURE0 + texture.unit);
    glBindTexture(GL_TEXTURE_2D, glTextureAt(texture.textureSlot));
    glBindSampler(texture.unit, glSamplerAt(texture.samplerSlot));
  }
  // The state is set as for the draw itself, so the builder warms its variant in it.
  if (VariantBuilder* builder = linked.stateWanted ? device.variantBuilder() : nullptr)
  {
    WarmState warm = currentWarmState(device.glFeatures());
    // Attributes with an empty slot are left out, matching those disabled above.
    if (auto* layout = implementationOf<InputLayout>(state.inputLayout))
      for (const InputLayout::Attribute& attribute : layout->attributes())
        if (state.vertexBuffers[attribute.slot])
          warm.attributes.push_back({attribute.location, attribute.slot, attribute.format,
                                     static_cast<GLsizei>(state.strides[attribute.slot]), attribute.offset});
    // Listed by Direct3D slot, unlike the bindings above, which go by unit. Slots past the bound
    // range yield 0.
    for (UINT slot = 0; slot < warm.slotTextures.size(); ++slot)
      warm.slotTextures[slot] = glTextureAt(slot);
    for (UINT slot = 0; slot < warm.slotSamplers.size(); ++slot)
      warm.slotSamplers[slot] = glSamplerAt(slot);
    builder->drawnWith(warm);
  }
  // Without a program the state was set only for the builder, and Draw must not issue the call.
  return linked.program != 0;
}

void DeviceContext::Draw(UINT VertexCount, UINT StartVertexLocation)
{
  journal("Draw");
  // An empty draw leaves before it costs a context switch or a save of the host's state.
  if (VertexCount == 0)
    return;
  // Comes before the scope below, which has to work on the device's context and not on whichever
  // was current.
  device.makeCurrent();
  // Needs a name: an unnamed temporary would end on this line. Its lifetime covers the early
  // return as well, where prepareDraw may already have changed GL state.
  const HostStateScope hostState(device);
  if (!prepareDraw())
    return;
  glDrawArrays(glTopology(state.topology), static_cast<GLint>(StartVertexLocation), static_cast<GLsizei>(VertexCount));
}

// The map flags are ignored, so D3D11_MAP_FLAG_DO_NOT_WAIT has no effect at this level.
HRESULT DeviceContext::Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT,
                           D3D11_MAPPED_SUBRESOURCE* pMappedResource)
{
  journal("Map");
  // A forced failure comes before the argument checks and leaves the resource and the output
  // record untouched.
  if (shouldFail("Map"))
    return E_FAIL;
  if (!pResource || !pMappedResource)
    return E_INVALIDARG;
  switch (dimensionOf(pResource))
  {
  case D3D11_RESOURCE_DIMENSION_BUFFER:
    // A buffer has a single subresource, so any other index is an error. For textures the index is
    // passed on to the texture.
    if (Subresource != 0)
      return E_INVALIDARG;
    return static_cast<Buffer*>(pResource)->map(MapType, *pMappedResource);
  case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
    return static_cast<Texture2D*>(pResource)->map(Subresource, MapType, *pMappedResource);
  default: return E_INVALIDARG;
  }
}

void DeviceContext::Unmap(ID3D11Resource* pResource, UINT Subresource)
{
  journal("Unmap");
  if (!pResource)
    return;
  // The same dispatch as in Map, but with no result to return: an unknown kind of resource or a
  // wrong buffer subresource is silently ignored.
  switch (dimensionOf(pResource))
  {
  case D3D11_RESOURCE_DIMENSION_BUFFER:
    if (Subresource == 0)
      static_cast<Buffer*>(pResource)->unmap();
    break;
  case D3D11_RESOURCE_DIMENSION_TEXTURE2D: static_cast<Texture2D*>(pResource)->unmap(Subresource); break;
  default: break;
  }
}

void DeviceContext::CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource)
{
  journal("CopyResource");
  // Direct3D does not allow a resource to be copied onto itself, so that is dropped along with
  // nulls.
  if (!pDstResource || !pSrcResource || pDstResource == pSrcResource)
    return;
  const D3D11_RESOURCE_DIMENSION dimension = dimensionOf(pDstResource);
  // Both casts below rely on this: only the destination's dimension is tested after it.
  if (dimension != dimensionOf(pSrcResource))
    return;
  device.makeCurrent();
  if (dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
  {
    auto* destination = static_cast<Buffer*>(pDstResource);
    // Immutable contents are fixed at creation, so such a buffer may be a source but not a
    // destination.
    if (destination->description().Usage != D3D11_USAGE_IMMUTABLE)
      destination->copyFrom(*static_cast<Buffer*>(pSrcResource));
  }
  else if (dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D)
    static_cast<Texture2D*>(pDstResource)->copyFrom(*static_cast<Texture2D*>(pSrcResource));
}

void DeviceContext::ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView, const FLOAT ColorRGBA[4])
{
  journal("ClearRenderTargetView");
  if (!pRenderTargetView || !ColorRGBA)
    return;
  device.makeCurrent();
  // Opened before the color mask and framebuffer are changed, since both belong to the host when
  // the context is shared.
  const HostStateScope hostState(device);
  // A clear ignores the write mask in Direct3D (and the scissor, which is off for all the layer does).
  slotZero::setColorMask(device.glFeatures(), true, true, true, true);
  // Only the draw binding is needed for a clear; the read binding stays as it was.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<RenderTargetView*>(pRenderTargetView)->framebuffer());
  // Clears color buffer 0 with the value passed in, so GL's stored clear color is neither used nor
  // changed.
  glClearBufferfv(GL_COLOR, 0, ColorRGBA);
}

void DeviceContext::Flush()
{
  journal("Flush");
  // glFlush acts on the current context, which may be another one when the application calls.
  device.makeCurrent();
  glFlush();
}

} // namespace d3dgl
