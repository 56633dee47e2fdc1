# The window, offscreen, and the whole program.
linkor_teste(teste_menuprin FONTES TesteMenuPrin.cpp PostoTeste.h LIBS gui)
linkor_teste(teste_caixa_mensagem FONTES TesteCaixaMensagem.cpp LIBS gui)
linkor_teste(teste_fim_a_fim FONTES TesteFimAFim.cpp PostoTeste.h SimuladorTeste.h LIBS gui)
add_dependencies(teste_fim_a_fim Companytec concentrador-sim)
linkor_teste(teste_sinais FONTES TesteSinais.cpp SimuladorTeste.h LIBS db diario)
add_dependencies(teste_sinais linkor Companytec concentrador-sim)
linkor_teste(teste_numedit FONTES TesteNumEdit.cpp LIBS gui)
linkor_teste(teste_form_basico FONTES TesteFormBasico.cpp PostoTeste.h LIBS gui)
linkor_teste(teste_altera_preco FONTES TesteAlteraPreco.cpp PostoTeste.h LIBS gui)
linkor_teste(teste_dialogos_encerrantes FONTES TesteDialogosEncerrantes.cpp PostoTeste.h SimuladorTeste.h LIBS gui)
add_dependencies(teste_dialogos_encerrantes Companytec concentrador-sim)
linkor_teste(teste_dialogos_captura FONTES TesteDialogosCaptura.cpp PostoTeste.h SimuladorTeste.h LIBS gui)
add_dependencies(teste_dialogos_captura Companytec concentrador-sim)
# Power cuts: the program itself frozen and killed at random moments, then started again.
linkor_teste(teste_quedas FONTES TesteQuedas.cpp FalhasTeste.h ServidorFirebird.h SimuladorTeste.h LIBS db diario)
add_dependencies(teste_quedas linkor Companytec concentrador-sim)
linkor_teste_nos_dois_contratos(teste_quedas)
# The window as the service's client: the real service on a private bus with the package's policy.
linkor_teste(teste_janela_cliente FONTES TesteJanelaCliente.cpp BarramentoTeste.h PostoTeste.h SimuladorTeste.h LIBS gui barramento)
target_compile_definitions(teste_janela_cliente PRIVATE
  LINKOR_POLITICA_BARRAMENTO="${PROJECT_SOURCE_DIR}/barramento/br.com.linkor.Posto.conf"
  LINKOR_BARRAMENTO_TESTE="${CMAKE_CURRENT_SOURCE_DIR}/barramento-sistema.conf")
add_dependencies(teste_janela_cliente linkor linkor-servico Companytec concentrador-sim)
